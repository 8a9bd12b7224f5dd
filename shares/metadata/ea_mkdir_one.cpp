#include <cerrno>
#include <sys/stat.h>

#include "file-copy/acl_tool.h"
#include "kest_ea.h"
#include "kest_fs.h"
#include "qlib_err.h"

int EAMkdirOne(const char *szEADirPath)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szEADirPath, "((void *)0) != szEADirPath", 0, -1);
    if (mkdir(szEADirPath, 0777) != 0) {
        if (errno == EEXIST) {
            return 0;  // made before, by us or by another process
        }
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    if (chmod(szEADirPath, 0777) != 0 || !kest::shares::AclToolRun("-set-eadir-acl", szEADirPath)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    if (KESTGetFSType(szEADirPath, 0) == KEST_FS_HFSPLUS) {
        // The Finder's invisible flag.
        unsigned char finderInfo[32] = {};
        finderInfo[8] = 0x40;
        if (EAXattrSet(szEADirPath, KEST_EA_FINDER_INFO, finderInfo, sizeof finderInfo, 0) != 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
    }
    return 0;
}
