/*
 * Passes on the check whether ftp_enable_ascii_mode is "yes" in QLIB_INFO_CONF.
 */
#include "kest_ftp.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTFTPAsciiModeIsEnabled(void)
{
    return QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "ftp_enable_ascii_mode", "yes", 0);
}
