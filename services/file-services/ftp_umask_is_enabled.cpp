#include "kest_ftp.h"
#include "qlib_file.h"
#include "settings-files/settings_read.h"

int KESTFTPUmaskIsEnabled(void)
{
    return QLIBCFileCheckKeyValue(kest::services::kSettingsFile, "ftp_enable_umask", "yes", 0);
}
