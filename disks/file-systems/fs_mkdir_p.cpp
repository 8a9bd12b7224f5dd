#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_fs.h"
#include "qlib_err.h"

namespace {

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

// Links in the path are followed (system paths hold links to volumes); a
// link that leads nowhere is something in the way.
Entry Classify(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0) {
        return S_ISDIR(st.st_mode) ? Entry::kFolder : Entry::kOther;
    }
    return lstat(path, &st) == 0 ? Entry::kOther : Entry::kMissing;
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
    int result = 0;
    while (at < length) {
        size_t end = at + strcspn(path + at, "/");
        const bool last = path[end] == '\0' || path[end + strspn(path + end, "/")] == '\0';
        const char saved = path[end];
        path[end] = '\0';
        Entry entry = Classify(path);
        if (entry == Entry::kOther && !replaceNonDir) {
            result =
                last ? Fail(QLIB_ERR_ALREADY_EXISTS, EEXIST) : Fail(QLIB_ERR_PATH_MISSING, ENOTDIR);
        } else if (entry == Entry::kOther && unlink(path) != 0) {
            // Only the entry itself goes: a link, never what it leads to.
            result = Fail(QLIB_ERR_REMOVE_FAILED, errno);
        } else if (entry != Entry::kFolder) {
            if (mkdir(path, folderMode) != 0) {
                // Another process may just have made it: that is no failure,
                // but the folder is not ours to give an owner.
                if (errno != EEXIST || Classify(path) != Entry::kFolder) {
                    result = Fail(QLIB_ERR_MKDIR_FAILED, errno);
                }
            } else if (setOwner && lchown(path, owner, group) != 0) {
                // The folder stays; the caller learns it is not the owner's.
                result = Fail(QLIBCErrFromErrno(errno, 0, QLIB_ERR_OPERATION_FAILED), errno);
            }
        }
        path[end] = saved;
        at = end;
        if (result != 0) {
            break;
        }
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
