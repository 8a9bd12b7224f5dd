/*
 * Passes on the check whether ftp_enable_umask is "yes" in QLIB_INFO_CONF.
 */
#include "kest_ftp.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTFTPUmaskIsEnabled(void)
{
    return QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "ftp_enable_umask", "yes", 0);
}
