/*
 * Chains two lookups, path to device and device to ext type; -1 when either of them fails.
 */
#include "kest_fs.h"
#include "qlib_err.h"

int KESTGetExtTypeByPath(const char *szFSPath)
{
    QLIB_ARG_CHECK_TEXT(szFSPath != nullptr, "((void *)0) != szFSPath", 0, -1);
    char device[KEST_FS_PATH_SIZE];
    if (KESTFSVolPathToDevPath(szFSPath, device, sizeof device) != 0) {
        return -1;
    }
    return KESTGetExtTypeByDev(device);
}
