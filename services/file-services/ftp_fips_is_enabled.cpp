#include "kest_ftp.h"
#include "settings-files/settings_read.h"

int KESTFTPFipsIsEnabled(void)
{
    std::string value;
    if (kest::services::SettingRead(kest::services::kSettingsFile, "ftp_enable_fips", 512, &value) < 0) {
        return -1;
    }
    return kest::services::IsYes(value) ? 1 : 0;
}
