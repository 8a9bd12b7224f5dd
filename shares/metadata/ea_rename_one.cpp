#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"

int EARenameOne(int type, const char *szOld, const char *szNew, const char *szStream)
{
    if (szOld == nullptr || szNew == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    struct stat st;
    bool replaceFolder = false;
    if (type == KEST_EA_TYPE_DIR) {
        if (EADirPath(type, szOld, from, sizeof from) != 0 ||
            EADirPath(type, szNew, to, sizeof to) != 0) {
            return -1;
        }
        if (stat(from, &st) != 0) {
            return 0;
        }
        struct stat existing;
        if (stat(to, &existing) == 0) {
            // Another file's folder in the way goes first; the folder itself
            // (a rename in case only) is renamed over.
            if (existing.st_dev != st.st_dev || existing.st_ino != st.st_ino) {
                if (EARemoveByType(KEST_EA_TYPE_DIR, szNew) != 0) {
                    return -1;
                }
            }
            replaceFolder = true;
        }
    } else if (type == KEST_EA_TYPE_STREAM && szStream != nullptr) {
        int upgraded = EAUpgrade(szOld, szStream);
        if (upgraded == KEST_EA_UPGRADE_NOTHING) {
            return 0;
        }
        if (upgraded < 0) {
            return -1;
        }
        if (EAPath(type, szOld, szStream, from, sizeof from) != 0 ||
            EAPath(type, szNew, szStream, to, sizeof to) != 0) {
            return -1;
        }
    } else {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!replaceFolder) {
        char eaDir[KEST_EA_PATH_MAX];
        if (EADirPath(KEST_EA_TYPE_STREAM, szNew, eaDir, sizeof eaDir) != 0 ||
            EAMkdir(0, eaDir) != 0) {
            return -1;
        }
    }
    if (rename(from, to) != 0) {
        if (errno != EXDEV || kest::shares::FileToolRun(kest::shares::kMv, {from, to}) != 0) {
            QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
            return -1;
        }
    }
    EARemoveEADirIfEmpty(from);
    return 0;
}
