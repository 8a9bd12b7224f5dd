/*
 * Writes the list of spaces to the map file, adds a dated copy to the history folder, removes the
 * oldest copies and then writes the metadata file. All of it runs under one exclusive lock, so
 * that stores which take the lock do not mix their files. The map comes first, and nothing else is
 * written when it fails.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "space_file_replace.h"
#include "space_int_xml.h"

// StoreHistory calls this with null and uses only the returned time, so a replacement has to
// return it.
time_t (*gKestSpaceMapClock)(time_t *pNow) = time;

namespace {

constexpr unsigned kLockSpace = 0x400000;
constexpr int kLockTimeoutSeconds = 50;
constexpr const char *kMapTmp = SPACE_MAP_FILE ".tmp";

using kest::storage::ReplaceFile;
using kest::storage::ReplaceStep;

// The map file itself: 0, or -1.
int StoreMap(const SPACE_INFO *list)
{
    // The folder has to exist before the temporary file can be opened in it.
    if (KESTSpaceTmpFolderCreate() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create '/tmp/space'");
        return -1;
    }
    switch (ReplaceFile(SPACE_MAP_FILE, kMapTmp, kest::storage::xml::MapText(list, false))) {
    case ReplaceStep::kDone:
        return 0;
    case ReplaceStep::kOpen:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        break;
    case ReplaceStep::kWrite:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write '%s', errno=%m", kMapTmp);
        break;
    case ReplaceStep::kRename:
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to rename /tmp/space/space_mapping.xml.tmp to "
                 "/tmp/space/space_mapping.xml, errno=%m");
        break;
    }
    // The three failed steps share one error code; only the log line tells them apart.
    QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    return -1;
}

// The dated copy with the member disks: 0, or -1.
int StoreHistory(const SPACE_INFO *list)
{
    time_t now = gKestSpaceMapClock(nullptr);
    struct tm local;
    // The stamp stays empty if the time cannot be converted, and the copy is then stored without a
    // date in its name.
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    }
    // The umask belongs to the whole process, so it is put back right after mkdir. errno is saved
    // first because the check and the log line below need mkdir's value.
    mode_t saved = umask(0);
    int made = mkdir(SPACE_HISTORY_FOLDER, 0700);
    int error = errno;
    umask(saved);
    if (made != 0 && error != EEXIST) {
        errno = error;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : /etc/space , errno=%m");
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    std::string path = std::string(SPACE_HISTORY_FOLDER "/space_history_") + stamp + ".xml";
    std::string tmp = path + ".tmp";
    switch (ReplaceFile(path, tmp, kest::storage::xml::MapText(list, true))) {
    case ReplaceStep::kDone:
        return 0;
    case ReplaceStep::kOpen:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen %s, errno=%m", tmp.c_str());
        break;
    case ReplaceStep::kWrite:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write '%s', errno=%m", tmp.c_str());
        break;
    case ReplaceStep::kRename:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename '%s' to '%s', errno=%m", tmp.c_str(),
                 path.c_str());
        break;
    }
    QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    return -1;
}

// Keeps the newest history copies; their names sort by date.
void PruneHistory()
{
    DIR *dir = opendir(SPACE_HISTORY_FOLDER);
    if (dir == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir '%s', errno=%m", SPACE_HISTORY_FOLDER);
        return;
    }
    std::vector<std::string> copies;
    while (struct dirent *entry = readdir(dir)) {
        struct stat st;
        // "space_history" has 13 characters, so a name must have more behind it. Links are not
        // followed, and only regular files count.
        if (strlen(entry->d_name) > 13 && strncmp(entry->d_name, "space_history", 13) == 0 &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            copies.emplace_back(entry->d_name);
        }
    }
    if (copies.size() > SPACE_HISTORY_KEEP) {
        std::sort(copies.begin(), copies.end());
        // With five copies and a keep count of three, i takes the values 0 and 1, the two oldest.
        // Adding to i avoids an unsigned subtraction that could wrap.
        for (size_t i = 0; i + SPACE_HISTORY_KEEP < copies.size(); ++i) {
            unlinkat(dirfd(dir), copies[i].c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace

int KESTSpaceMapFileStore(const SPACE_INFO *pList, const SPACE_META *pMetaList)
{
    // Waits with a limit of 50 seconds; on failure nothing has been written and there is nothing
    // to unlock.
    if (QLIBCFileLock(kLockSpace | QLIB_LOCK_EXCLUSIVE, kLockTimeoutSeconds) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Cannot lock for volume/iSCSI description file. errno=[%X]",
                 QLIBCErrGet());
        return -1;
    }
    int result = StoreMap(pList);
    if (result == 0) {
        int history = StoreHistory(pList);
        // Pruning runs even when the new copy failed. Such a failure makes the result -1 and skips
        // the metadata, although the new map is already in place.
        PruneHistory();
        if (history != 0) {
            result = -1;
        } else if (KESTSpaceMetaDump2File(pMetaList) != 0) {
            // The map stands; the descriptions come back with the next store.
            QLIB_LOG(LOG_ERR, "%s:%d Failed to dump space meta data");
        }
    }
    // A failed unlock is only logged, since the files are already written and the result is
    // settled.
    if (QLIBCFileUnlock(kLockSpace) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unlock for volume/iSCSI description file. errno=[%X]",
                 QLIBCErrGet());
    }
    return result;
}
