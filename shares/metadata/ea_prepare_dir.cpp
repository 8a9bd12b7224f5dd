#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_log.h"

int EAPrepareDir(int type, const char *szPath, char *szOut, int cbOut)
{
    using namespace kest::shares;
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        return -1;
    }
    if (EADirPath(type, szPath, szOut, cbOut) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get EA path of %s.\n", szPath);
        return -1;
    }
    struct stat st;
    if (lstat(szOut, &st) != 0) {
        return EAMkdir(type == KEST_EA_TYPE_DIR ? 1 : 0, szOut);
    }
    if (type != KEST_EA_TYPE_DIR) {
        return 0;
    }
    // A per-file folder starts empty.
    if (FileToolNotRun(FileToolRun(kRm, {"-rf", szOut}))) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s.\n", szOut);
        return -1;
    }
    return EAMkdir(0, szOut);
}
