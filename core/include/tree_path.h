#ifndef KEST_CORE_TREE_PATH_H
#define KEST_CORE_TREE_PATH_H

// Reaching a folder of a tree by its absolute path, as root must reach one
// below folders others can write: from "/", one component at a time, each
// opened relative to the folder before it (the walker's Folder), and never
// through a link that anyone but root could have put there. A link is
// followed only where it is root's own (or this process's user's) and lies
// in a folder of theirs that neither its group nor others may write, as the
// system's own folders are; a share, "@tmp" or "@eaDir" is not. Every other
// link on the way fails with ELOOP (logged), as the walker's calls do.

#include <string>
#include <sys/stat.h>

#include "tree_walk.h"

namespace kest::core {

// Whether only root (or this process's user) can lay a link in the folder:
// where a link is followed.
bool HoldsTrustedLinks(const Folder &folder);

// The folder at the path. False with errno (ELOOP, ESTALE, ENOENT, ENOTDIR,
// ...): a refusal (a link not followed, a folder swapped) is logged, a
// component that is missing or no folder is not.
bool OpenTreeFolder(const std::string &path, Folder *folder);

// The folder that holds the path's last component, reached so, and that
// component. False with errno as above; ENAMETOOLONG (logged) when the path
// ends in no name a file may have ("/", "x/..").
bool OpenTreeParent(const std::string &path, Folder *parent, std::string *name);

// The owner (as root), mode and times of a folder onto its copy, once the
// copy's entries are in. False with errno.
bool FinishFolderCopy(const Folder &from, const Folder &copy);

// Removes what stands at the path (a folder with everything below it, as
// RemoveTree does), reached so. True when nothing is left there, also when
// nothing was; false (logged) at the first entry that cannot go, what it did
// not reach left as it was.
bool RemoveTreeAt(const std::string &path);

// Removes what stands at the path unless it is a folder (a link goes as a
// link), reached as above: a folder put there meanwhile stays (EISDIR). True
// when no file is left there, also when none was.
bool RemoveFileAt(const std::string &path);

// How CopyFileAt writes its copy.
struct FileCopyAt {
    // The copy's mode; 0: the source's.
    mode_t mode = 0;
    // The source's owner onto the copy (as root); else the process's own.
    bool keepOwner = true;
    // The copy synced, and its folder once it has its name.
    bool sync = true;
    // What the source was as the copy read it (for RemoveFileAsRead); null
    // for none.
    struct stat *read = nullptr;
};
// Copies the regular file `name` of from to the name `toName` of to, whole or
// not at all: written to a fresh file beside it, given its mode, owner and
// times, synced, then renamed over whatever stood at toName (a folder there
// is not replaced: EISDIR). The source is opened never through a link nor
// waiting on a FIFO; one written while it was read fails the copy (ESTALE).
// False (logged) with toName as it was.
bool CopyFileAt(const Folder &from, const char *name, const Folder &to, const char *toName,
                const FileCopyAt &how = {});

// Removes the file `name` of folder only while it is the file a copy read
// (device, inode, size, modification and change times): one saved again
// since stays (ESTALE, logged).
bool RemoveFileAsRead(const Folder &folder, const char *name, const struct stat &read);

// A name for a fresh entry that nobody could have laid in advance: a short
// fixed head and random letters (made exclusively by the caller, who tries
// again on EEXIST).
std::string FreshTreeName();

// A path that names the folder held, for a program the descriptor is handed
// to (RunOptions::handOn): "/proc/self/fd/N", which the kernel resolves to
// that folder whatever its names are meanwhile. Only for a program that opens
// the path as given: one that first resolves it to the folder's path text
// (sqlite3 does) needs a private folder instead (tree_private.h).
std::string HeldPath(const Folder &folder);

}  // namespace kest::core

#endif
