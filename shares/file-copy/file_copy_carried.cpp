#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_copy_steps.h"
#include "file_io.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "owned_ptr.h"
#include "unique_fd.h"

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

// A file saved again while it is copied again is given this many rounds.
constexpr int kCopyAgainRounds = 3;

// The source file's data once more over its copy, which keeps its owner,
// mode and what else was given to it; synced. The identity of what was read,
// or false (logged) when it could not be copied whole.
bool CopyAgain(const std::string &source, const std::string &copy, FileIdentity *read)
{
    KESTSTAT times;
    kest::base::UniqueFd in(KESTFileOpenCheckRegular(source.c_str(), O_RDONLY, 0, nullptr, &times));
    kest::base::UniqueFd out(
        in.Valid() ? kest::core::OpenRegularNoFollow(copy.c_str(), O_WRONLY | O_TRUNC, 0) : -1);
    FileIdentity after;
    bool copied = out.Valid() && IdentityOfFd(in.Get(), read) &&
                  KESTFileCopyFd(in.Get(), out.Get(), static_cast<uint64_t>(read->size), nullptr,
                                 nullptr) == 0 &&
                  IdentityOfFd(in.Get(), &after) && after == *read;
    if (copied) {
        CopySmbAttributes(out.Get(), times, copy.c_str());
        CopyTimes(copy.c_str(), times, true);
        copied = kest::core::SyncDescriptor(out.Get());
    }
    if (!copied) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to copy [%s] again to [%s], reason=[(%d)%m]",
                 source.c_str(), copy.c_str(), errno);
    }
    return copied;
}

// The source file is what its copy holds: as the copy read it, or, without a
// record of that, of the size and modification time the copy carries.
bool AsCopied(const struct stat &was, const struct stat &now, const CopiedFiles *copied)
{
    if (copied != nullptr) {
        return copied->Holds(IdentityOf(was));
    }
    return now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

// A source file saved again since its copy was made is copied again until
// one copy is whole and the file stayed as that copy read it. True when its
// copy holds what it holds.
bool CarriedAsItIs(const std::string &source, const std::string &copy, const struct stat &was,
                   const struct stat &now, CopiedFiles *copied)
{
    if (AsCopied(was, now, copied)) {
        return true;
    }
    for (int round = 0; round < kCopyAgainRounds; ++round) {
        QLIB_LOG(LOG_WARNING, "%s:%d [%s] changed after it was copied; it is copied again",
                 source.c_str());
        FileIdentity read;
        struct stat st;
        if (!CopyAgain(source, copy, &read)) {
            return false;
        }
        if (lstat(source.c_str(), &st) == 0 && IdentityOf(st) == read) {
            if (copied != nullptr) {
                copied->Add(read);
            }
            return true;
        }
    }
    return false;
}

// What a walk over the source does with the files whose copies arrived.
enum class Pass {
    kCarry,   // copies again what changed since its copy was made
    kRemove,  // the same, then removes them and the folders left empty
};

// Walks the source below one folder. kCarry: true when every file that
// arrived holds what its source holds. kRemove: true when the folder is gone.
bool WalkCarried(Pass pass, const std::string &from, const std::string &to, int srcType,
                 int dstType, const KEST_EA_INDEX_SELECTOR *told, CopiedFiles *copied)
{
    std::vector<std::string> names;
    if (!Names(from, &names)) {
        Kept(from, "cannot be read");
        return pass == Pass::kCarry;
    }
    bool whole = true;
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
        bool removing = pass == Pass::kRemove;
        if (S_ISDIR(was.st_mode)) {
            if (arrived && S_ISDIR(now.st_mode)) {
                whole =
                    WalkCarried(pass, source, copy, srcType, dstType, &kUntold, copied) && whole;
            } else if (removing) {
                Kept(source, "did not arrive");
            }
        } else if (!S_ISREG(was.st_mode)) {
            if (removing) {
                Kept(source, "is not a regular file or folder and is not copied");
            }
        } else if (!arrived || !S_ISREG(now.st_mode)) {
            if (removing) {
                Kept(source, "did not arrive");
            }
        } else if (!CarriedAsItIs(source, copy, was, now, copied)) {
            // Its new content is in no other place.
            Kept(source, "changed after it was copied");
            whole = false;
        } else if (!removing) {
            continue;
        } else if (unlink(source.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove(%s), reason=[(%d)%m]", source.c_str(), errno);
        } else {
            KESTEARemove(source.c_str(), srcType, &kUntold);
        }
    }
    if (pass == Pass::kCarry) {
        return whole;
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

// The kinds of both sides, or false (logged).
bool KindsOf(const std::string &source, const std::string &destination, int *srcType, int *dstType)
{
    *srcType = FSTypeOf(source);
    *dstType = FSTypeOf(destination);
    if (*srcType < 0 || *dstType < 0) {
        Kept(source, "is on a volume whose kind cannot be told");
        return false;
    }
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

bool CarryChanges(const std::string &source, const std::string &copy, CopiedFiles *copied)
{
    int srcType;
    int dstType;
    if (!KindsOf(source, copy, &srcType, &dstType) ||
        !WalkCarried(Pass::kCarry, source, copy, srcType, dstType, nullptr, copied)) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        return false;
    }
    return true;
}

bool RemoveCarried(const std::string &source, const std::string &destination, CopiedFiles *copied)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    int srcType;
    int dstType;
    return KindsOf(source, destination, &srcType, &dstType) &&
           WalkCarried(Pass::kRemove, source, destination, srcType, dstType, nullptr, copied);
}

}  // namespace kest::shares::copy
