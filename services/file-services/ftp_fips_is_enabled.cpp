/*
 * Reports whether ftp_enable_fips is yes as 1 or 0, or -1 if the setting cannot be read.
 */
#include "kest_ftp.h"
#include "qlib_info.h"
#include "settings-files/settings_read.h"

int KESTFTPFipsIsEnabled(void)
{
    std::string value;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "ftp_enable_fips", 512, &value) < 0) {
        return -1;
    }
    return kest::services::IsYes(value) ? 1 : 0;
}
