#ifndef KEST_CORE_TREE_WALK_H
#define KEST_CORE_TREE_WALK_H

// Trees below a folder someone else can write (a share, a volume's "@tmp", a
// metadata folder, a recycle bin, a home, an external disk) are walked only
// from their root's descriptor: each child is opened, made, changed or
// removed relative to its parent's descriptor, never through a link, never by
// a path below the root. A folder entered again is checked to be the one that
// was seen. Every refusal (a link, a folder swapped, a FIFO or device where a
// file was asked for, a name too long, an entry gone) is logged with the
// tree's path and fails with errno:
//   ELOOP    a link where a folder or file was to be entered or opened
//   ESTALE   a folder or file that is no longer the one that was seen
//   ENOTDIR  something else where a folder was asked for
//   EINVAL   a FIFO, device or socket where a regular file was asked for
//   ENAMETOOLONG  a name longer than a file name may be, or a name that is no
//            single component ("", ".", "..", one holding "/")
//   EMLINK   a tree deeper than kTreeDepthMax folders
// plus what the call itself gave (ENOENT for an entry gone, ...).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "unique_fd.h"

namespace kest::core {

// How many folders deep a walk goes, its root the first. Each level holds
// its folder's descriptor (two in a copy) so that no parent is ever opened
// again by ".." or by path; a deeper folder fails the walk with EMLINK
// before it is entered.
constexpr int kTreeDepthMax = 256;

// What tells one file or folder apart from another.
struct NodeId {
    uint64_t device = 0;
    uint64_t inode = 0;
};
inline bool operator==(const NodeId &a, const NodeId &b)
{
    return a.device == b.device && a.inode == b.inode;
}
inline bool operator!=(const NodeId &a, const NodeId &b)
{
    return !(a == b);
}
NodeId NodeIdOf(const struct stat &st);

// A folder held by its descriptor, with what it was when it was opened. Its
// path is for log lines only.
class Folder {
public:
    Folder() = default;
    Folder(Folder &&) = default;
    Folder &operator=(Folder &&) = default;

    // The root of a tree: a folder, never a link at the path's last name
    // (the components above it are the caller's, followed as they are).
    bool OpenRoot(const std::string &path);
    // The same root again, checked to be the folder seen before.
    bool OpenRootAs(const std::string &path, const NodeId &expected);
    // A folder the caller opened (OpenNoLinks), taken over with what it is
    // now; false (ENOTDIR) when the descriptor is no folder, which is closed.
    bool Take(int fd, const std::string &path);

    bool Valid() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    const struct stat &Stat() const { return stat_; }
    NodeId Id() const { return NodeIdOf(stat_); }
    const std::string &Path() const { return path_; }
    // The path of a child, for log lines.
    std::string PathOf(const char *name) const;

    // The child folder, never through a link.
    bool OpenFolder(const char *name, Folder *child) const;
    // The child folder, checked to be the one seen before (a second pass, a
    // folder looked at with StatChild).
    bool OpenFolderAs(const char *name, const NodeId &expected, Folder *child) const;
    // A new child folder of the mode (umask aside), opened and checked to be
    // the one just made: this process's own and empty. EEXIST when the name
    // is taken.
    bool MakeFolder(const char *name, mode_t mode, Folder *made) const;

    // A regular child file, never through a link, never waiting on a FIFO or
    // a device in its place; O_CREAT (with O_EXCL) makes it. The descriptor
    // (blocking, close-on-exec), or -1.
    int OpenFile(const char *name, int flags, mode_t mode = 0600) const;
    // The same, checked to be the file seen before.
    int OpenFileAs(const char *name, int flags, const NodeId &expected) const;
    // A fresh regular file of a free random name "<prefix>.XXXXXXXX", for a
    // file replaced whole (written, synced, renamed over it): the descriptor
    // with *name set, or -1.
    int MakeTemporary(const char *prefix, int flags, mode_t mode, std::string *name) const;
    // The child as it is, never through a link (fstatat, no follow).
    bool StatChild(const char *name, struct stat *st) const;

    // Removes a child that is no folder (a link goes as a link). With an
    // expected identity, only when it is still that one.
    bool RemoveFile(const char *name) const;
    bool RemoveFileAs(const char *name, const NodeId &expected) const;
    // Removes an empty child folder, only when it is still the one expected.
    bool RemoveEmptyFolder(const char *name, const NodeId &expected) const;

    // renameat2 of a child into another folder (or this one); flags as
    // renameat2's: RENAME_NOREPLACE, RENAME_EXCHANGE or 0.
    bool Rename(const char *name, const Folder &to, const char *toName, unsigned flags) const;

    bool ReadLink(const char *name, std::string *target) const;
    bool MakeLink(const std::string &target, const char *name) const;

    // The names of the folder's entries but "." and "..", read whole from a
    // descriptor of its own, sorted.
    bool Entries(std::vector<std::string> *names) const;

    // fsync of the folder: the names made or removed in it are durable.
    bool Sync() const;

private:
    bool Adopt(int fd, std::string path);
    base::UniqueFd fd_;
    struct stat stat_ = {};
    std::string path_;
};

// A name that is one component of a path and no longer than a file name may
// be. False (errno ENAMETOOLONG, not logged) otherwise.
bool IsTreeName(const char *name);

// Opens an absolute path whose every component is reached without a link
// (each folder opened no-follow from the one before, the last one too; a
// FIFO or device there is not waited on): for a call that only has a path to
// a place inside a tree others can write. The descriptor (O_NONBLOCK as
// asked), or -1 with errno (ELOOP a link on the way, EINVAL a path that is not
// absolute or holds "..").
int OpenNoLinks(const std::string &path, int flags);

// Positions in a tree: "" is its root, "a/b" the entry b of its folder a.
std::string TreeJoin(const std::string &relative, const char *name);

// The identities of the folders and files a pass saw, by their position
// below its root, for a later pass to check what it enters or removes.
class TreeRecord {
public:
    void Add(const std::string &relative, const struct stat &st);
    // The identity seen at the position; false when none was.
    bool Find(const std::string &relative, NodeId *id) const;
    // True when the position was seen and holds the same node.
    bool Holds(const std::string &relative, const struct stat &st) const;
    bool Empty() const { return seen_.empty(); }
    void Clear() { seen_.clear(); }

private:
    std::map<std::string, NodeId> seen_;
};

// A physical walk: every entry of a folder is shown with what fstatat saw,
// folders are entered (checked to be that one) when asked, and each folder
// is left once its entries are done. Links, devices and FIFOs are shown, never
// followed or opened. This is the one recursion over such a tree: a copy, a
// removal or a change is a visitor of it, and every walk stops at
// kTreeDepthMax.
enum class TreeVisit {
    kNext,   // go on with the next entry
    kEnter,  // a folder: walk it, then Leave it
    kStop,   // end the walk, a failure
};
// What the walk could not do.
enum class TreeMiss {
    kLook,   // fstatat of an entry
    kEnter,  // open a folder Entry asked for as the one seen (EMLINK: too deep)
    kRead,   // read the entries of a folder (the root's: name "")
};
class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;
    // An entry of folder at the position `relative`.
    virtual TreeVisit Entry(const Folder &folder, const char *name, const struct stat &st,
                            const std::string &relative) = 0;
    // A folder Entry asked for, opened and its entries read, before they are
    // walked: kEnter walks them and then Leaves it, kNext goes on without.
    virtual TreeVisit Enter(const Folder &, const char *, const Folder &, const std::string &)
    {
        return TreeVisit::kEnter;
    }
    // A folder Entered, its entries done. False ends the walk, a failure.
    virtual bool Leave(const Folder &parent, const char *name, const Folder &folder,
                       const std::string &relative)
    {
        (void)parent;
        (void)name;
        (void)folder;
        (void)relative;
        return true;
    }
    // The entry `name` of folder could not be looked at, entered or read
    // (kRead of the root's own entries: folder the root, name ""), errno err,
    // logged but for an entry gone: kNext goes on without it (no Enter, no
    // Leave), kStop ends the walk. By default an entry gone before it was
    // looked at is passed with a log line, anything else ends the walk.
    virtual TreeVisit Missed(const Folder &folder, const char *name, const std::string &relative,
                             TreeMiss miss, int err);
};
// Walks the entries below root. False when a visitor stopped it (errno as it
// left it), a folder could not be read or entered (logged, errno set).
bool WalkTree(const Folder &root, TreeVisitor &visitor);

// Removes the child folder `name` of parent and everything below it, depth
// first, each folder opened from its parent's descriptor and checked to be
// the one listed; a link goes as a link. With `expected`, the top folder is
// removed only when it is that one. Stops at the first entry that cannot go
// (logged): what it did not reach stays.
bool RemoveTree(const Folder &parent, const char *name, const NodeId *expected = nullptr);
// The same for every entry of folder, which itself stays.
bool RemoveEntries(const Folder &folder);

// How a tree is copied between two folders' descriptors.
struct TreeCopy {
    // Files synced as they are written, and each folder once its entries are in.
    bool sync = true;
    // The source's owner onto each copy (as root); else the process's own.
    bool keepOwner = true;
    // A FIFO, device or socket in the source fails the copy; else it is left
    // out and logged.
    bool othersFail = false;
    // What the source's folders and files were as the copy read them, by
    // position; null for none.
    TreeRecord *record = nullptr;
    // Asked for each entry before it is copied; false leaves it out.
    std::function<bool(const std::string &relative, const struct stat &st)> take;
};
// Copies the entries of from into to, which exists: files by their
// descriptors (data, mode, owner, extended attributes, times), links as links, folders made fresh
// and checked to be the ones made. A name already in to is a collision
// (EEXIST): nothing there is written over or merged. A source file written
// while it was read fails the copy (ESTALE). Stops at the first failure.
bool CopyTree(const Folder &from, const Folder &to, const TreeCopy &how);

// The extended attributes of one open file or folder onto another, its ACL
// among them. One that cannot be carried is logged (with the path given) and
// left, as a copy that keeps all it can.
void CopyAttributes(int from, int to, const std::string &path);

// A new owner and modes over a tree, through descriptors, never through a
// link; -1 (uid, gid) or 0 (modes) keep what is there.
struct TreeChange {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    mode_t folderMode = 0;
    mode_t fileMode = 0;
    // The root folder itself too.
    bool root = true;
};
// Links keep their target and get the owner (fchownat, no follow); devices,
// FIFOs and sockets are left as they are, and so is a file or link with a
// second name (logged): that name may be a file of anyone's from outside the
// tree. False at the first failure.
bool ChangeTree(const Folder &root, const TreeChange &change);

}  // namespace kest::core

#endif
