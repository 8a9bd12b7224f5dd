#ifndef KEST_CORE_FILE_TRUST_H
#define KEST_CORE_FILE_TRUST_H

// Fixed names in a folder that others can write (shared_names.h lists them
// all). Whoever gets there first decides what stands at such a name, so it is
// judged only through the descriptor that uses it, never looked at and then
// opened again; and what root puts there is made under a name nobody can take
// in advance and then renamed over the name, so that the name is never free
// for someone else to take between a check and a create. In a sticky folder
// nobody else can rename or remove root's entry, so what root put at a name
// stays there.

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "wait_bound.h"

namespace kest::core {

// Made by root, or by this process's user when it is not root.
bool OwnedByUs(const struct stat &st);
// Our own regular file that neither its group nor others may write: what a
// fixed name must be for its content to count.
bool TrustedFile(const struct stat &st);
// Whether anyone but us may add names to the folder that holds `path`: also
// when it cannot be looked at (missing, it may be made by anyone).
bool InSharedFolder(const char *path);

// Opens a fixed name for reading when it is a trusted file: never through a
// link, never waiting on a FIFO or a device, close-on-exec. -1 with errno:
// ENOENT nothing there, EPERM something else, a link included (it stays where
// it is; the next write of the name puts it aside).
int OpenSharedRead(const char *path);
// The same, relative to a folder's descriptor.
int OpenSharedReadAt(int folderFd, const char *name);
// The whole content of a trusted file at the name. False with errno as above.
bool ReadShared(const char *path, std::string *text);
// A stream to read a file by path: in a folder others can write only a
// trusted file (OpenSharedRead), elsewhere what is there. Null with errno.
FILE *FopenToRead(const char *path);

// Whether a marker stands: our own regular file, whatever its mode and however
// many names it has.
bool SharedMarker(const char *path);
// Makes a marker stand (an empty file of `mode`, unless ours is there).
bool SetSharedMarker(const char *path, mode_t mode = 0644);
// Takes a marker down: whatever stands at the name goes.
bool ClearSharedMarker(const char *path);

// Puts `temp`, a fresh file or folder of ours beside `path`, at `path`: a
// rename over what is there, or, where rename cannot replace it (a folder),
// an exchange. What stood there is left at `temp` and, unless it was our own
// file (then removed), logged as put aside. Never leaves the name free; fails
// (false, errno, a log line) rather than use what is there.
bool InstallShared(const std::string &temp, const std::string &path);

// Replaces the name whole: a fresh file of `mode` with `content`, synced and
// installed.
bool ReplaceShared(const char *path, std::string_view content, mode_t mode = 0644);

// A descriptor for writing the name in place (flags: O_WRONLY or O_RDWR, with
// O_TRUNC or O_APPEND): our own trusted file with one name as it is (emptied
// only once judged), else a fresh empty file of `mode` installed at the name.
// `ownFifo`: a FIFO of ours there is opened too (a reader of ours waits on it).
// Close-on-exec, blocking. -1 with errno; *made tells whether it is new.
int OpenSharedWrite(const char *path, int flags, mode_t mode = 0644, bool ownFifo = false,
                    bool *made = nullptr);

// A fresh file of `mode` named `<prefix>XXXXXX` with a random tail, made
// exclusively: a private scratch copy that nobody else can have laid in
// advance. Its descriptor (close-on-exec, read and write), the name in *path;
// -1 with errno.
int MakeSharedScratch(const std::string &prefix, std::string *path, mode_t mode = 0600);

// A descriptor (O_DIRECTORY, close-on-exec) of root's own folder at the name
// with exactly `mode`: the folder there when it is ours and nobody else may
// write it, else a fresh one installed in its place. -1 with errno and a log
// line.
int OpenSharedFolder(const char *path, mode_t mode);

// A peer's folder opened without following a link at its name; any owner.
int OpenPeerFolder(const char *path);

// A stream socket connected to the name, when it is root's socket (or this
// process's user's), judged through its folder's descriptor before anything
// touches it, and root listens on it: judged before anything is sent. The
// connect never blocks (a full backlog is refused) and waits within the
// bound; the socket stays non-blocking, so that the caller's exchange waits
// only through poll, within the same bound. -1 with errno: ENOENT nothing
// there, EPERM something else or another user's (logged), ECONNREFUSED or
// EAGAIN nobody takes it, ETIMEDOUT the bound ran out.
int ConnectShared(const char *path, WaitBound &bound);

// A descriptor (close-on-exec) of the lock file at the name, for flock:
// root's own regular file as it stands, whatever its mode, names and content
// (only the file counts, and nothing is written to it), else a fresh empty
// file of `mode` put in the place of whatever else stands there. A lock file
// of root's that appears meanwhile is never put aside: its maker may hold it.
// -1 with errno and a log line.
int OpenSharedLock(const char *path, mode_t mode = 0644);

// Moves whatever stands at the name to a name of its own that nobody could
// have taken in advance ("<path>.untrusted.XXXXXX"), with a log line: for a
// name this system does not make itself. False with errno.
bool PutAside(const char *path);

// Whether what stands at the name is a program only root can change: root's
// own regular file that nobody else may write, or root's own link that
// leads, through folders nobody else may write and links of root's, to such
// a file. The name's folder must keep root's names (root's, and closed to
// others or sticky). Judged by descriptors, each link read from the link
// judged, so that what the name leads to cannot change under the judgement.
bool TrustedProgramAt(const char *path);

// Opens a name for writing (flags: O_WRONLY or O_RDWR, O_TRUNC or O_APPEND),
// never through a link: in a folder others may write OpenSharedWrite; elsewhere
// (a device, a file of root's folders) what is there, or a new file of `mode`.
int OpenOwnedOrNew(const char *path, int flags, mode_t mode);

}  // namespace kest::core

#endif
