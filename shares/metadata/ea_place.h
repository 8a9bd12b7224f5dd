#ifndef KEST_SHARES_EA_PLACE_H
#define KEST_SHARES_EA_PLACE_H

// Where the metadata of one path lives (kest_ea.h), reached as root reaches a
// share's folders: the path's folder by its descriptor, from "/" with no link
// followed that a user could have laid (core's tree_path.h), and every
// metadata folder and file relative to it, never through a link, never a
// FIFO or device opened in a file's place. The folders and files of "@eaDir"
// are the share's users' as much as the share's are.

#include <string>
#include <sys/stat.h>

#include "ea_path_parts.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::shares::ea {

// The entry as it is (fstatat, no link followed): false, errno ENOENT and
// nothing logged, when there is none.
bool Has(const core::Folder &folder, const std::string &name, struct stat *st = nullptr);

// The child folder when there is one: 1 opened, 0 none there, -1 something
// else there or a failure (logged).
int OpenIfThere(const core::Folder &parent, const std::string &name, core::Folder *child);

// The metadata folder `name` of parent, made when missing (mode 0777, the ACL
// tool's rules for metadata folders, on HFS+ the Finder's invisible flag), or
// the folder there as it is. False (logged, the error state set) otherwise.
bool MakeMetaFolder(const core::Folder &parent, const std::string &name, core::Folder *made);

// Removes the child (a link as a link) when it is there: true also when it
// was not; false (logged) when it is a folder or cannot go.
bool RemoveIfThere(const core::Folder &folder, const std::string &name);

// The folder that holds the path's last component (a relative path from the
// working folder) and that component, reached as Place does.
bool OpenParent(const char *path, core::Folder *parent, std::string *name);

// A file of a path opened as the walker opens one (O_CREAT in flags makes
// it, of `mode`): its descriptor, or -1 with errno. Without O_CREAT a missing
// file is ENOENT and not logged.
int OpenAtPath(const char *path, int flags, mode_t mode = 0777);
// The entry at the path as it is, no link followed: false (errno) otherwise.
bool StatAtPath(const char *path, struct stat *st);

// A file or folder itself held by its descriptor, opened never through a
// link, for the calls that take a path (native attributes, the SMB bits):
// Path() names exactly what is held.
class HeldEntry {
public:
    // False (errno; a refusal logged, a missing entry not) when it is not
    // there, or is neither a regular file nor a folder. A path that is
    // already held ("/proc/self/fd/N") is the descriptor's entry itself.
    bool Open(const char *path);
    bool Open(const core::Folder &folder, const std::string &name);
    int Fd() const { return fd_.Get(); }
    const std::string &Path() const { return path_; }
    bool IsFolder() const { return folder_; }
    // Before root changes the entry's own attributes for it (the SMB bits):
    // false, logged with `shown`, for a file with a second name, which may
    // be any file of root's or another's linked in beside the user's; true,
    // the change stated to be for this entry (trust_note.h), otherwise.
    bool ChangedForItself(const char *shown) const;

private:
    base::UniqueFd fd_;
    std::string path_;
    bool folder_ = false;
};

class Place {
public:
    // The folder of the path (a relative one from the working folder) and
    // its last component. False (errno, a refusal logged) when the folder
    // cannot be reached or the path ends in no name.
    bool Open(const char *path);

    const core::Folder &Dir() const { return folder_; }
    const std::string &Name() const { return name_; }
    // The path as it was reached, for log lines.
    std::string Path() const { return folder_.PathOf(name_.c_str()); }

    // Its "@eaDir", as OpenIfThere.
    int EaDir(core::Folder *eaDir) const;
    // Its "@eaDir", made when missing, as MakeMetaFolder.
    bool MakeEaDir(core::Folder *eaDir) const;

    // The names in "@eaDir": the stream file of a stream, and the per-file
    // folder (the path's own name).
    std::string StreamName(const char *stream) const
    {
        return StreamFileHead(name_) + "@" + stream;
    }
    // The sidecar beside it.
    std::string SidecarName() const { return "._" + name_; }

private:
    core::Folder folder_;
    std::string name_;
};

}  // namespace kest::shares::ea

#endif
