/*
 * Finds, makes, opens and removes metadata entries by name, relative to a folder held open.
 * OpenParent is the way in: it splits a path into its folder and last name, and Place keeps both
 * for later calls. Most operations stat a child first and hand the node id they saw to the open or
 * removal, which ties the action to the entry examined. HeldEntry goes a step further and gives a
 * held entry a path of its own, for calls that accept no descriptor. Callers tell a missing entry
 * from a real failure by errno, so ENOENT has to survive up to them.
 */
#include "ea_place.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "accounts/account_euid.h"
#include "file-copy/acl_tool.h"
#include "kest_ea.h"
#include "kest_fs.h"
#include "path_parts.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "trust_note.h"

namespace kest::shares::ea {

bool Has(const core::Folder &folder, const std::string &name, struct stat *st)
{
    struct stat seen;
    return folder.StatChild(name.c_str(), st != nullptr ? st : &seen);
}

int OpenIfThere(const core::Folder &parent, const std::string &name, core::Folder *child)
{
    struct stat st;
    if (!parent.StatChild(name.c_str(), &st)) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to look at [%s], errno=%d/%m",
                 parent.PathOf(name.c_str()).c_str(), errno);
        return -1;
    }
    // The name may point to something else since the stat, so the id goes along and the open is
    // bound to the folder seen above.
    return parent.OpenFolderAs(name.c_str(), core::NodeIdOf(st), child) ? 1 : -1;
}

namespace {

// What EAMkdirOne gives a metadata folder it made, through its descriptor:
// the ACL tool is handed the folder itself, so that no name of the way
// (the users' folders) can point it anywhere else.
bool DressMetaFolder(const core::Folder &made)
{
    // The mode given at creation is subject to the umask, so the full 0777 is set here.
    if (fchmod(made.Fd(), 0777) != 0) {
        return false;
    }
    core::RunOptions options;
    // The tool runs in its own process and needs this descriptor open there for the held path to
    // lead to the folder.
    options.handOn.push_back(made.Fd());
    if (!core::Run({kAclTool, "-set-eadir-acl", core::HeldPath(made)}, options).Succeeded()) {
        return false;
    }
    if (KESTGetFSType(core::HeldPath(made).c_str(), 0) == KEST_FS_HFSPLUS) {
        // The Finder's invisible flag.
        unsigned char finderInfo[32] = {};
        // The Finder flags are a big-endian 16-bit field at byte 8, so 0x40 here means 0x4000, the
        // invisible bit; the other bytes stay zero.
        finderInfo[8] = 0x40;
        if (EAXattrSet(core::HeldPath(made).c_str(), KEST_EA_FINDER_INFO, finderInfo,
                       sizeof finderInfo, 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MakeMetaFolder(const core::Folder &parent, const std::string &name, core::Folder *made)
{
    // Metadata folders are made as root, whoever asks.
    RootEuid root;
    // The object lives until the function returns, so the dressing and the reopening below run
    // under it as well.
    if (!root.Ok()) {
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return false;
    }
    if (parent.MakeFolder(name.c_str(), 0777, made)) {
        // Only a folder made by this call is dressed; one found in place keeps the mode, ACL and
        // flags it has.
        if (!DressMetaFolder(*made)) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return false;
        }
        return true;
    }
    // Made before, by us or by another process: as it is.
    if (errno == EEXIST && OpenIfThere(parent, name, made) == 1) {
        return true;
    }
    QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
    return false;
}

bool RemoveIfThere(const core::Folder &folder, const std::string &name)
{
    struct stat st;
    if (!folder.StatChild(name.c_str(), &st)) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is a folder where a file was to be removed; it stays",
                 folder.PathOf(name.c_str()).c_str());
        errno = EISDIR;
        return false;
    }
    // ENOENT here means that another process removed the entry after the stat, which is the
    // outcome wanted.
    return folder.RemoveFileAs(name.c_str(), core::NodeIdOf(st)) || errno == ENOENT;
}

bool OpenParent(const char *path, core::Folder *parent, std::string *name)
{
    if (path == nullptr) {
        errno = EINVAL;
        return false;
    }
    std::string whole = WithoutTrailingSlash(path);
    // "/" is empty by now, as is an empty path; both skip the working folder and go to
    // OpenTreeParent as they are.
    if (!whole.empty() && whole[0] != '/') {
        std::vector<char> cwd(KEST_EA_PATH_MAX);
        if (getcwd(cwd.data(), cwd.size()) == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to getcwd. %m");
            return false;
        }
        whole = base::PathJoin(cwd.data(), whole);
    }
    return core::OpenTreeParent(whole, parent, name);
}

int OpenAtPath(const char *path, int flags, mode_t mode)
{
    core::Folder parent;
    std::string name;
    if (!OpenParent(path, &parent, &name)) {
        return -1;
    }
    // The check leaves ENOENT in errno for a missing file before the walker's open is tried.
    if ((flags & O_CREAT) == 0 && !Has(parent, name)) {
        return -1;
    }
    return parent.OpenFile(name.c_str(), flags, mode);
}

bool StatAtPath(const char *path, struct stat *st)
{
    core::Folder parent;
    std::string name;
    return OpenParent(path, &parent, &name) && Has(parent, name, st);
}

bool HeldEntry::Open(const char *path)
{
    // What this process already holds by its descriptor is taken as it is:
    // nobody else can turn the name elsewhere.
    constexpr const char kHeld[] = "/proc/self/fd/";
    const std::string text = path;
    // Only digits may follow the prefix, so "/proc/self/fd/12" is taken here and
    // "/proc/self/fd/12/x" is walked like other paths. The length limit allows 23 characters, that
    // is 14 of prefix and 9 digits, which keeps std::stoi within an int.
    if (text.compare(0, sizeof kHeld - 1, kHeld) == 0 && text.size() > sizeof kHeld - 1 &&
        text.find_first_not_of("0123456789", sizeof kHeld - 1) == std::string::npos &&
        text.size() < sizeof kHeld + 9) {
        struct stat st;
        int fd = std::stoi(text.substr(sizeof kHeld - 1));
        if (fstat(fd, &st) != 0) {
            return false;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // A duplicate gives this object a descriptor of its own to close, and the caller's stays
        // open. The minimum of 3 keeps it off the standard streams, and close-on-exec keeps it out
        // of programs run later.
        fd_.Reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
        folder_ = S_ISDIR(st.st_mode);
        path_ = kHeld + std::to_string(fd_.Get());
        return fd_.Valid();
    }
    core::Folder parent;
    std::string name;
    return OpenParent(path, &parent, &name) && Open(parent, name);
}

bool HeldEntry::Open(const core::Folder &folder, const std::string &name)
{
    struct stat st;
    if (!Has(folder, name, &st)) {
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        core::Folder held;
        if (!folder.OpenFolderAs(name.c_str(), core::NodeIdOf(st), &held)) {
            return false;
        }
        // The local Folder ends with this block, so the entry keeps a duplicate that outlives it.
        fd_.Reset(fcntl(held.Fd(), F_DUPFD_CLOEXEC, 3));
        folder_ = true;
    } else {
        fd_.Reset(folder.OpenFileAs(name.c_str(), O_RDONLY, core::NodeIdOf(st)));
        folder_ = false;
    }
    if (!fd_.Valid()) {
        return false;
    }
    // The path names this object's own descriptor, so it is good only while the object holds it.
    path_ = "/proc/self/fd/" + std::to_string(fd_.Get());
    return true;
}

// The other members work on the folder and name stored here, so they are of use only after this
// has returned true.
bool Place::Open(const char *path)
{
    return OpenParent(path, &folder_, &name_);
}

int Place::EaDir(core::Folder *eaDir) const
{
    return OpenIfThere(folder_, KEST_EA_DIR, eaDir);
}

bool Place::MakeEaDir(core::Folder *eaDir) const
{
    return MakeMetaFolder(folder_, KEST_EA_DIR, eaDir);
}

bool HeldEntry::ChangedForItself(const char *shown) const
{
    struct stat st;
    if (fstat(fd_.Get(), &st) != 0) {
        return false;
    }
    // Folders are exempt because their link count can exceed 1 without a second name: "." and the
    // ".." of subfolders count too.
    if (!S_ISDIR(st.st_mode) && st.st_nlink != 1) {
        QLIB_LOG(LOG_WARNING, "%s:%d %s has %u names: it is left as it is", shown,
                 static_cast<unsigned>(st.st_nlink));
        return false;
    }
    core::NoteUsersOwnFile(fd_.Get());
    return true;
}

}  // namespace kest::shares::ea
