// A folder of a tree held by its descriptor, and every call the walker makes
// on its children: each relative to that descriptor, never through a link.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "file_sync.h"
#include "owned_ptr.h"
#include "path_parts.h"
#include "qlib_log.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

namespace tree {

// Logs the refusal and gives back false with errno set to err, so that a caller can return the
// call itself. An empty name means the folder. Errors without words of their own, such as EISDIR,
// read "failed" and are told apart by the reason.
bool Refused(const std::string &folder, const char *name, int err, const char *doing)
{
    const std::string path = name[0] == '\0' ? folder : base::PathJoin(folder, name);
    const char *why = err == ELOOP          ? "is a link, which is not followed"
                      : err == ESTALE       ? "is no longer the one that was seen"
                      : err == ENOTDIR      ? "is not a folder"
                      : err == EINVAL       ? "is not a regular file"
                      : err == ENAMETOOLONG ? "is not a name a file may have"
                      : err == ENOENT       ? "is gone"
                                            : "failed";
    QLIB_LOG(LOG_ERR, "%s:%d [%s] %s (%s), reason=[(%d)%s]", path.c_str(), why, doing, err,
             strerror(err));
    // Set after the log call, which may have changed it.
    errno = err;
    return false;
}

bool TooDeep(const Folder &folder, const char *name)
{
    QLIB_LOG(LOG_ERR, "%s:%d [%s] is more than %d folders deep; it is not walked",
             folder.PathOf(name).c_str(), kTreeDepthMax);
    errno = EMLINK;
    return false;
}

}  // namespace tree

namespace {

// O_NOFOLLOW guards only the last name of a path. That is why children are opened by a single name
// from a descriptor; the earlier parts of a path given to OpenRoot are resolved as usual.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// What a failed no-follow open of a folder met: a link is ELOOP, whatever
// the kernel said (O_DIRECTORY may win with ENOTDIR).
int FolderOpenError(int dirFd, const char *name, int err)
{
    struct stat st;
    // Only these two errors are in doubt. If the name cannot be looked at any more, the kernel's
    // answer stands.
    if ((err == ENOTDIR || err == ELOOP) && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    return err;
}

bool NotName(const std::string &folder, const char *name)
{
    return tree::Refused(folder, name, ENAMETOOLONG, "name");
}

}  // namespace

// An inode number is unique only within its device, so both are compared. The calls ending in "As"
// use the pair to tell whether a name still leads to the file seen earlier.
NodeId NodeIdOf(const struct stat &st)
{
    NodeId id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    return id;
}

// Accepts one component only, so that a call relative to the descriptor cannot leave the folder or
// pass through another: "a/b" and ".." are refused, "..x" is accepted. The methods taking a
// child's name rely on this before their system call.
bool IsTreeName(const char *name)
{
    size_t length = name != nullptr ? strlen(name) : 0;
    if (length == 0 || length > NAME_MAX || strchr(name, '/') != nullptr ||
        strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

std::string TreeJoin(const std::string &relative, const char *name)
{
    return base::PathJoin(relative, name);
}

// Owns fd from the first line, also when it fails. The members are set only after both checks, so
// a failed call leaves the folder as it was. The stat kept here is that of this moment and is not
// renewed by later changes.
bool Folder::Adopt(int fd, std::string path)
{
    base::UniqueFd held(fd);
    struct stat st;
    if (!held.Valid() || fstat(held.Get(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    fd_ = std::move(held);
    stat_ = st;
    path_ = std::move(path);
    return true;
}

// Text for messages and for the paths of children. The system calls go through the descriptor, so
// a folder renamed meanwhile is still the one worked on, though its path here stays the old one.
std::string Folder::PathOf(const char *name) const
{
    return base::PathJoin(path_, name);
}

bool Folder::OpenRoot(const std::string &path)
{
    tree::Step(TreeStep::kOpen, path, "");
    int fd = open(path.c_str(), kFolderFlags);
    if (fd < 0) {
        return tree::Refused(path, "", FolderOpenError(AT_FDCWD, path.c_str(), errno), "open");
    }
    if (!Adopt(fd, path)) {
        return tree::Refused(path, "", errno, "open");
    }
    return true;
}

// The descriptor is handed over whatever the result. Unlike OpenRoot it logs nothing and leaves
// errno to the caller.
bool Folder::Take(int fd, const std::string &path)
{
    return Adopt(fd, path);
}

// Opened into a folder of its own first, so that a mismatch leaves this one untouched.
bool Folder::OpenRootAs(const std::string &path, const NodeId &expected)
{
    Folder root;
    if (!root.OpenRoot(path)) {
        return false;
    }
    if (root.Id() != expected) {
        return tree::Refused(path, "", ESTALE, "open");
    }
    *this = std::move(root);
    return true;
}

bool Folder::OpenFolder(const char *name, Folder *child) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kOpen, path_, name);
    int fd = openat(fd_.Get(), name, kFolderFlags);
    if (fd < 0) {
        return tree::Refused(path_, name, FolderOpenError(fd_.Get(), name, errno), "open");
    }
    if (!child->Adopt(fd, PathOf(name))) {
        return tree::Refused(path_, name, errno, "open");
    }
    return true;
}

// The identity is read from the opened descriptor, not from the name, so nothing can be swapped in
// between the check and the use. The child is changed only on success.
bool Folder::OpenFolderAs(const char *name, const NodeId &expected, Folder *child) const
{
    Folder opened;
    if (!OpenFolder(name, &opened)) {
        return false;
    }
    if (opened.Id() != expected) {
        return tree::Refused(path_, name, ESTALE, "open");
    }
    *child = std::move(opened);
    return true;
}

// EEXIST is returned without a log line, for the caller to judge. The mode is narrowed by the
// umask and must let the owner read the folder, which is opened and listed at once.
bool Folder::MakeFolder(const char *name, mode_t mode, Folder *made) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kMake, path_, name);
    if (mkdirat(fd_.Get(), name, mode) != 0) {
        int err = errno;
        if (err != EEXIST) {
            tree::Refused(path_, name, err, "mkdir");
        }
        errno = err;
        return false;
    }
    // Between the two calls the name may have been given to something else.
    Folder opened;
    std::vector<std::string> names;
    if (!OpenFolder(name, &opened) || !opened.Entries(&names)) {
        return false;
    }
    // A folder just made is empty and belongs to this process's effective user; one that is not so
    // has taken the name since, and is refused as ESTALE.
    if (opened.Stat().st_uid != geteuid() || !names.empty()) {
        return tree::Refused(path_, name, ESTALE, "mkdir");
    }
    *made = std::move(opened);
    return true;
}

int Folder::OpenFileAs(const char *name, int flags, const NodeId &expected) const
{
    if (!IsTreeName(name)) {
        NotName(path_, name);
        return -1;
    }
    // Not emptied before it is known to be the file expected.
    bool truncate = (flags & O_TRUNC) != 0;
    // The file must exist already, so the creating flags are dropped. O_NONBLOCK keeps the open
    // from waiting on a FIFO put at the name; it is cleared again below, even if the caller asked
    // for it.
    int openFlags =
        (flags & ~(O_TRUNC | O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    tree::Step(TreeStep::kOpen, path_, name);
    base::UniqueFd fd(openat(fd_.Get(), name, openFlags));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        tree::Refused(path_, name, errno, "open");
        return -1;
    }
    // Identity comes before type: a replaced file is ESTALE, while EINVAL means that the expected
    // node itself is not a regular file.
    if (NodeIdOf(st) != expected) {
        tree::Refused(path_, name, ESTALE, "open");
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        tree::Refused(path_, name, EINVAL, "open");
        return -1;
    }
    if ((truncate && ftruncate(fd.Get(), 0) != 0) ||
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        tree::Refused(path_, name, errno, "open");
        return -1;
    }
    return fd.Release();
}

// Creating and opening are kept apart. With O_CREAT alone, a missing name turns into an exclusive
// create, and an existing one is looked at and opened by its identity, with O_TRUNC honoured
// there. The mode counts only for a new file.
int Folder::OpenFile(const char *name, int flags, mode_t mode) const
{
    if (!IsTreeName(name)) {
        NotName(path_, name);
        return -1;
    }
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        // A fresh file: nothing stands at the name, not even a link.
        tree::Step(TreeStep::kMake, path_, name);
        base::UniqueFd fd(
            openat(fd_.Get(), name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode & 07777));
        if (!fd.Valid()) {
            int err = errno;
            if (err != EEXIST) {
                tree::Refused(path_, name, err, "create");
            }
            // Callers read errno: MakeTemporary and CopyFileAt try another name on EEXIST and give
            // up on anything else.
            errno = err;
            return -1;
        }
        return fd.Release();
    }
    // Looked at first, so that no device or FIFO is ever opened.
    struct stat st;
    if (!StatChild(name, &st)) {
        if (errno == ENOENT && (flags & O_CREAT) != 0) {
            // With O_EXCL added, the call takes the branch above and cannot come back here. If the
            // name appears meanwhile, it ends in EEXIST rather than opening a file not looked at.
            return OpenFile(name, flags | O_EXCL, mode);
        }
        tree::Refused(path_, name, errno, "open");
        return -1;
    }
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        tree::Refused(path_, name,
                      S_ISLNK(st.st_mode)   ? ELOOP
                      : S_ISDIR(st.st_mode) ? EISDIR
                                            : EINVAL,
                      "open");
        return -1;
    }
    return OpenFileAs(name, flags, NodeIdOf(st));
}

// Tries names until one is free; the exclusive create decides, not the random number. The name is
// given back only on success.
int Folder::MakeTemporary(const char *prefix, int flags, mode_t mode, std::string *name) const
{
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tmp[NAME_MAX + 1];
        // Prefix "log" and the number 42 give "log.0000002a". The dot and digits take 9 bytes, so
        // a prefix may have up to 246 for the whole to fit in NAME_MAX, 255.
        snprintf(tmp, sizeof tmp, "%s.%08x", prefix, static_cast<unsigned>(random()));
        int fd = OpenFile(tmp, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            if (fd >= 0) {
                *name = tmp;
            }
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// A link is described itself, not its target. A failed look is not logged, since a missing name is
// often a plain answer; callers that need the child log it themselves.
bool Folder::StatChild(const char *name, struct stat *st) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kStat, path_, name);
    return fstatat(fd_.Get(), name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes a link itself, never what it points to. Without AT_REMOVEDIR a folder is refused by the
// kernel.
bool Folder::RemoveFile(const char *name) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kRemove, path_, name);
    if (unlinkat(fd_.Get(), name, 0) != 0) {
        return tree::Refused(path_, name, errno, "remove");
    }
    return true;
}

bool Folder::RemoveFileAs(const char *name, const NodeId &expected) const
{
    // Whatever another writer puts at the name after this look is in a folder
    // of the tree that they could empty themselves.
    struct stat st;
    if (!StatChild(name, &st)) {
        return tree::Refused(path_, name, errno, "remove");
    }
    if (NodeIdOf(st) != expected) {
        return tree::Refused(path_, name, ESTALE, "remove");
    }
    return RemoveFile(name);
}

bool Folder::RemoveEmptyFolder(const char *name, const NodeId &expected) const
{
    struct stat st;
    if (!StatChild(name, &st)) {
        return tree::Refused(path_, name, errno, "remove");
    }
    // Something other than a folder at the name also counts as a change, hence ESTALE for both.
    if (!S_ISDIR(st.st_mode) || NodeIdOf(st) != expected) {
        return tree::Refused(path_, name, ESTALE, "remove");
    }
    tree::Step(TreeStep::kRemove, path_, name);
    if (unlinkat(fd_.Get(), name, AT_REMOVEDIR) != 0) {
        // Systems may report a folder with entries by either code, so both are passed on without a
        // log line.
        int err = errno;
        // A folder that is not empty is for the caller to judge.
        if (err != ENOTEMPTY && err != EEXIST) {
            tree::Refused(path_, name, err, "remove");
        }
        errno = err;
        return false;
    }
    return true;
}

// With flags 0 a file at the new name is replaced in one step. EEXIST and EXDEV are not logged, so
// that a caller can choose another name or copy across file systems instead.
bool Folder::Rename(const char *name, const Folder &to, const char *toName, unsigned flags) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    if (!IsTreeName(toName)) {
        return NotName(to.path_, toName);
    }
    tree::Step(TreeStep::kRename, path_, name);
    if (renameat2(fd_.Get(), name, to.fd_.Get(), toName, flags) != 0) {
        int err = errno;
        if (err != EEXIST && err != EXDEV) {
            tree::Refused(path_, name, err, "rename");
        }
        errno = err;
        return false;
    }
    return true;
}

bool Folder::ReadLink(const char *name, std::string *target) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kRead, path_, name);
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlinkat(fd_.Get(), name, buffer.data(), buffer.size());
        if (n < 0) {
            return tree::Refused(path_, name, errno, "read link");
        }
        // readlinkat cuts a long target without saying so, so only an answer shorter than the
        // buffer is known to be whole: 255 bytes fit in 256, while 256 bytes call for another
        // round with 512.
        if (static_cast<size_t>(n) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // The buffer doubles from 256 through 4096 to 8192, the first size above PATH_MAX; a
        // target that fills even that is refused.
        if (buffer.size() > PATH_MAX) {
            return tree::Refused(path_, name, ENAMETOOLONG, "read link");
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Only the new name is checked. The target is stored as text and need not exist.
bool Folder::MakeLink(const std::string &target, const char *name) const
{
    if (!IsTreeName(name)) {
        return NotName(path_, name);
    }
    tree::Step(TreeStep::kMake, path_, name);
    if (symlinkat(target.c_str(), fd_.Get(), name) != 0) {
        int err = errno;
        if (err != EEXIST) {
            tree::Refused(path_, name, err, "link");
        }
        errno = err;
        return false;
    }
    return true;
}

// Gives the names without "." and "..", in place of whatever the vector held. After a read error
// it may hold part of them, so the result must be looked at first.
bool Folder::Entries(std::vector<std::string> *names) const
{
    names->clear();
    tree::Step(TreeStep::kRead, path_, "");
    // A descriptor of its own: the read leaves this one's offset alone.
    int fd = openat(fd_.Get(), ".", kFolderFlags);
    // On success the stream owns the descriptor and closedir closes it; if fdopendir fails, it is
    // still ours to close.
    base::OwnedPtr<DIR, closedir> dir(fd >= 0 ? fdopendir(fd) : nullptr);
    if (dir.get() == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return tree::Refused(path_, "", errno, "read");
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        struct dirent *entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return tree::Refused(path_, "", errno, "read");
            }
            break;
        }
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    // The kernel gives entries in no set order; sorting makes walks of the same names run alike.
    std::sort(names->begin(), names->end());
    return true;
}

// Makes changes to the folder's own entries last, such as the rename at the end of CopyFileAt;
// syncing the file alone does not promise that.
bool Folder::Sync() const
{
    if (!SyncDescriptor(fd_.Get())) {
        return tree::Refused(path_, "", errno, "sync");
    }
    return true;
}

}  // namespace kest::core
