#include <cstring>
#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"

int SHAREIRemoveDir(const char *szPath, int type)
{
    using namespace kest::shares;
    if (szPath == nullptr || type < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad arguments; type = [%d], szPath = [%s]\n", type,
                 szPath != nullptr ? szPath : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (type & KEST_SHARE_DIR_KEEP) {
        return 1;
    }
    struct stat st;
    if (strncmp(szPath, "/volume", 7) != 0 || stat(szPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 1;
    }
    if (FileToolRun(kRm, {"-Rf", szPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove %s", szPath);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return 1;
    }
    KESTEARemove(szPath, -1, nullptr);
    return 1;
}
