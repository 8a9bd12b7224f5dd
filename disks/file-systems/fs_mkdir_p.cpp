#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "kest_fs.h"
#include "qlib_err.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using kest::core::Folder;

// Sets the process's umask for the call and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(bool clear) : clear_(clear), old_(clear ? umask(0) : 0) {}
    ~UmaskScope()
    {
        if (clear_) {
            umask(old_);
        }
    }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    bool clear_;
    mode_t old_;
};

enum class Entry { kMissing, kFolder, kOther };

// What stands at `name` of `parent` (the path up to it: `prefix`), and the
// folder when it is one. A link is followed only as tree_path.h follows one
// (system paths hold links to volumes, root's own in root's folders); any
// other link, or one that leads nowhere, is something in the way.
Entry Classify(const Folder &parent, const std::string &prefix, const char *name, Folder *folder)
{
    struct stat st;
    if (fstatat(parent.Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Entry::kMissing;
    }
    if (S_ISDIR(st.st_mode)) {
        return parent.OpenFolderAs(name, kest::core::NodeIdOf(st), folder) ? Entry::kFolder
                                                                           : Entry::kOther;
    }
    if (S_ISLNK(st.st_mode) && !prefix.empty() && prefix[0] == '/') {
        return kest::core::OpenTreeFolder(prefix, folder) ? Entry::kFolder : Entry::kOther;
    }
    return Entry::kOther;
}

int Fail(int code, int error)
{
    QLIB_ERR_SET(code);
    errno = error;
    return -1;
}

}  // namespace

int KESTFSMkdirP(const char *szPath, const char **pszEnd, int replaceNonDir, uid_t uid, gid_t gid,
                 mode_t mode)
{
    QLIB_ARG_CHECK_TEXT(szPath != nullptr, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK_TEXT(*szPath != '\0', "0 != *szPath", 0, -1);
    std::unique_ptr<char, void (*)(void *)> copy(strdup(szPath), free);
    if (!copy) {
        return Fail(QLIB_ERR_OUT_OF_MEMORY, ENOMEM);
    }
    const bool exactMode = mode != static_cast<mode_t>(-1);
    UmaskScope umaskScope(exactMode);
    const mode_t folderMode = exactMode ? mode : 0777;
    const bool setOwner = uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1);
    const uid_t owner = uid != static_cast<uid_t>(-1) ? uid : geteuid();
    const gid_t group = gid != static_cast<gid_t>(-1) ? gid : getegid();

    char *path = copy.get();
    size_t length = strlen(path);
    size_t at = 0;
    while (path[at] == '/') {
        ++at;
    }
    // Each folder is held by its descriptor and the next made or opened in
    // it: a user's folder on the way cannot be swapped for a link meanwhile.
    Folder current;
    if (!current.OpenRoot(path[0] == '/' ? "/" : ".")) {
        return Fail(QLIB_ERR_PATH_MISSING, errno);
    }
    int result = 0;
    while (at < length) {
        size_t end = at + strcspn(path + at, "/");
        const bool last = path[end] == '\0' || path[end + strspn(path + end, "/")] == '\0';
        const std::string name(path + at, end - at);
        const std::string prefix(path, end);
        Folder next;
        Entry entry = Classify(current, prefix, name.c_str(), &next);
        if (entry == Entry::kOther && !replaceNonDir) {
            result =
                last ? Fail(QLIB_ERR_ALREADY_EXISTS, EEXIST) : Fail(QLIB_ERR_PATH_MISSING, ENOTDIR);
        } else if (entry == Entry::kOther && unlinkat(current.Fd(), name.c_str(), 0) != 0) {
            // Only the entry itself goes: a link, never what it leads to.
            result = Fail(QLIB_ERR_REMOVE_FAILED, errno);
        } else if (entry != Entry::kFolder) {
            if (mkdirat(current.Fd(), name.c_str(), folderMode) != 0) {
                // Another process may just have made it: that is no failure,
                // but the folder is not ours to give an owner.
                int err = errno;
                if (err != EEXIST ||
                    Classify(current, prefix, name.c_str(), &next) != Entry::kFolder) {
                    result = Fail(QLIB_ERR_MKDIR_FAILED, err);
                }
            } else if (!current.OpenFolder(name.c_str(), &next)) {
                result = Fail(QLIB_ERR_MKDIR_FAILED, errno);
            } else if (setOwner && next.Stat().st_uid == geteuid() &&
                       fchown(next.Fd(), owner, group) != 0) {
                // The folder stays; the caller learns it is not the owner's.
                result = Fail(QLIBCErrFromErrno(errno, 0, QLIB_ERR_OPERATION_FAILED), errno);
            }
        }
        at = end;
        if (result != 0) {
            break;
        }
        current = std::move(next);
        while (path[at] == '/' && !last) {
            ++at;
        }
        if (last) {
            break;
        }
    }
    if (pszEnd != nullptr) {
        *pszEnd = szPath + at;
    }
    return result;
}
