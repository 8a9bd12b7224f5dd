/*
 * Tells whether a mount point lies at or below a directory: 1 for yes, 0 for no, -1 on failure. It
 * has KESTFSPathEnum list every mount point, then compares them one by one until the first match.
 */
#include <cstring>
#include <memory>

#include "kest_fs.h"
#include "mount_table.h"
#include "qlib_err.h"
#include "qlib_szlist.h"

int KESTFSHasMountPoint(const char *szDir)
{
    if (szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST list = QLIBCSzListAlloc(1024);
    if (list == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (KESTFSPathEnum(nullptr, &list) != 0) {
        QLIBCSzListFree(list);
        QLIB_ERR_SET(QLIB_ERR_NO_MOUNT_POINT);
        return -1;
    }
    // A trailing "/" of the directory does not count: "/" matches every mount point.
    size_t length = strlen(szDir);
    // "/volume1/" goes from length 9 to 8, and "/" to 0.
    if (length > 0 && szDir[length - 1] == '/') {
        --length;
    }
    int found = 0;
    for (int i = 0; i < QLIBCSzListCount(list) && !found; ++i) {
        found = kest::disks::PathIsAtOrBelow(QLIBCSzListItem(list, i), szDir, length) ? 1 : 0;
    }
    QLIBCSzListFree(list);
    return found;
}
