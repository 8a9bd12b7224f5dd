#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_copy_steps.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "owned_ptr.h"

namespace kest::shares::copy {

namespace {

void Kept(const std::string &path, const char *why)
{
    QLIB_LOG(LOG_WARNING, "%s:%d [%s] %s; it is kept", path.c_str(), why);
}

// The folder's names, read whole before anything is removed from it; false
// on a read error.
bool Names(const std::string &folder, std::vector<std::string> *names)
{
    kest::base::OwnedPtr<DIR, closedir> dir(opendir(folder.c_str()));
    if (dir.get() == nullptr) {
        return false;
    }
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
}

// The entry's name at the destination, as the copy made it.
std::string Counterpart(const std::string &folder, const std::string &name, int dstType)
{
    std::string path = folder + "/" + name;
    return dstType == KEST_FS_VFAT ? FatPath(path) : path;
}

// The file index learns of the source folder as a whole, not of each entry.
const KEST_EA_INDEX_SELECTOR kUntold = {0, 0};

// Removes what arrived below one folder, then the folder when nothing is
// left in it. True when it is gone.
bool RemoveFolder(const std::string &from, const std::string &to, int srcType, int dstType,
                  const KEST_EA_INDEX_SELECTOR *told)
{
    std::vector<std::string> names;
    if (!Names(from, &names)) {
        Kept(from, "cannot be read");
        return false;
    }
    for (const std::string &name : names) {
        // Metadata goes with its own file; the rest of these never travel.
        if (name == KEST_EA_DIR || EAIsHiddenName(name.c_str()) == 1 ||
            name.compare(0, 2, "._") == 0) {
            continue;
        }
        const std::string source = from + "/" + name;
        const std::string copy = Counterpart(to, name, dstType);
        struct stat was = {};
        struct stat now = {};
        if (lstat(source.c_str(), &was) != 0) {
            continue;
        }
        bool arrived = !copy.empty() && lstat(copy.c_str(), &now) == 0;
        if (S_ISDIR(was.st_mode)) {
            if (arrived && S_ISDIR(now.st_mode)) {
                RemoveFolder(source, copy, srcType, dstType, &kUntold);
            } else {
                Kept(source, "did not arrive");
            }
        } else if (!S_ISREG(was.st_mode)) {
            Kept(source, "is not a regular file or folder and is not copied");
        } else if (!arrived || !S_ISREG(now.st_mode) || now.st_size != was.st_size) {
            Kept(source, "did not arrive");
        } else if (unlink(source.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove(%s), reason=[(%d)%m]", source.c_str(), errno);
        } else {
            KESTEARemove(source.c_str(), srcType, &kUntold);
        }
    }
    EARemoveEADirIfEmpty((from + "/" KEST_EA_DIR).c_str());
    if (rmdir(from.c_str()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST) {
            Kept(from, "holds entries that were not carried");
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove(%s), reason=[(%d)%m]", from.c_str(), errno);
        }
        return false;
    }
    // The folder's own metadata, kept beside it in its parent.
    KESTEARemove(from.c_str(), srcType, told);
    return true;
}

}  // namespace

bool CopyDurable(const core::FileSystemHold &hold, const std::string &target)
{
    if (hold.Sync()) {
        return true;
    }
    int error = errno;
    QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
    QLIB_LOG(LOG_ERR, "%s:%d failed to sync the copy [%s], reason=[(%d)%s]", target.c_str(), error,
             strerror(error));
    return false;
}

bool RemoveCarried(const std::string &source, const std::string &destination)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    int srcType = FSTypeOf(source);
    int dstType = FSTypeOf(destination);
    if (srcType < 0 || dstType < 0) {
        Kept(source, "is on a volume whose kind cannot be told");
        return false;
    }
    return RemoveFolder(source, destination, srcType, dstType, nullptr);
}

}  // namespace kest::shares::copy
