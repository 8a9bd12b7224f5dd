#include "kest_ftp.h"
#include "qlib_file.h"
#include "settings-files/settings_read.h"

int KESTFTPAsciiModeIsEnabled(void)
{
    return QLIBCFileCheckKeyValue(kest::services::kSettingsFile, "ftp_enable_ascii_mode", "yes", 0);
}
