#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "file_sync.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Across file systems the metadata is copied beside its new name (inside a
// private folder), synced, renamed into that name, and only then removed
// from the old one: a cut leaves it whole in one place at least. False with
// the old one in place.
bool MoveAcross(const char *from, const char *to)
{
    using kest::shares::FileToolRun;
    std::string work = std::string(to) + ".XXXXXX";
    if (mkdtemp(&work[0]) == nullptr) {
        return false;
    }
    const std::string staged = work + "/moving";
    kest::core::FileSystemHold held(work);
    bool moved = FileToolRun(kest::shares::kCp, {"-a", from, staged.c_str()}) == 0 && held.Sync() &&
                 rename(staged.c_str(), to) == 0 && kest::core::SyncFolderOf(to);
    FileToolRun(kest::shares::kRm, {"-rf", work.c_str()});
    if (moved && FileToolRun(kest::shares::kRm, {"-rf", from}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", from);
    }
    return moved;
}

}  // namespace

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
    if (rename(from, to) != 0 && (errno != EXDEV || !MoveAcross(from, to))) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    EARemoveEADirIfEmpty(from);
    return 0;
}
