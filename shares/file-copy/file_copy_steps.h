#ifndef KEST_SHARES_FILE_COPY_STEPS_H
#define KEST_SHARES_FILE_COPY_STEPS_H

// What the file copy and the folder copy share: the options' defaults, the
// error codes of a failed statfs, and the owner, SMB attributes and times
// a copy carries.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "file_stamp.h"
#include "file_sync.h"
#include "kest_file_copy.h"
#include "kest_platform_stat.h"
#include "tree_walk.h"

namespace kest::shares::copy {

// The caller's options, or all 0.
const KEST_COPY_OPTION &Options(const KEST_COPY_OPTION *pOption);

// The file-system type of a path (the folder of a destination), logged and
// with its code set when it cannot be found: -1.
int FSTypeOf(const std::string &path);

// The path with its last component fitted for FAT, or empty (the code set)
// when it cannot be.
std::string FatPath(const std::string &path);

// The destination's owner: the source's when keeping it, else the option
// owner (1024:100 by default) when running as root. Failures are logged.
void SetOwner(int fd, const KESTSTAT &source, const KEST_COPY_OPTION &option);
// The source's archive, hidden and system attributes onto the destination.
void CopySmbAttributes(int fd, const KESTSTAT &source, const char *szDst);
// The source's access, modification and creation times; asRoot raises the
// effective user for the call when the caller is not root.
void CopyTimes(const char *szDst, const KESTSTAT &source, bool asRoot);
// The same onto an open copy (szDst names it in the log).
void CopyTimesAt(int fd, const KESTSTAT &source, const char *szDst);

// The identities of the files a copy read, as it opened them, kept until the
// source goes: a file of the source whose identity is not among them was
// saved again (or replaced) after its copy was made. 16 bytes a file.
class CopiedFiles {
public:
    void Add(const core::FileStamp &stamp);
    bool Holds(const core::FileStamp &stamp) const;
    bool Empty() const { return entries_.empty(); }

    // The folders of both sides as the copy saw and made them, by their
    // position below its top ("" the top itself): a later pass enters only
    // those.
    void AddFolder(const std::string &relative, const struct stat &source, const struct stat &copy);
    const core::TreeRecord &SourceFolders() const { return sources_; }
    const core::TreeRecord &CopyFolders() const { return copies_; }

private:
    struct Entry {
        uint64_t inode;
        uint64_t digest;  // of the rest of the identity
        bool operator<(const Entry &other) const
        {
            return inode != other.inode ? inode < other.inode : digest < other.digest;
        }
    };
    static Entry EntryOf(const core::FileStamp &stamp);
    mutable std::vector<Entry> entries_;
    mutable bool sorted_ = true;
    core::TreeRecord sources_;
    core::TreeRecord copies_;
};

// The folder copy into a folder that starts empty (a staging copy): an
// entry already at the destination is a collision
// (QLIB_ERR_DESTINATION_EXISTS), never merged, skipped or renamed, for the
// source is removed once the copy is in place. The top folder itself may exist.
// Each file copied goes into `copied` when it is given. With `into`, the
// copy's top is made in that folder, held by the caller (szDst's folder, its
// path for the log and the file system's kind). 0 or -1.
int CopyDirectoryFresh(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                       CopiedFiles *copied = nullptr, const core::Folder *into = nullptr);
// The walk of one folder; fresh, copied and into as above. Every folder below
// the source's top is entered from its parent's descriptor, never through a
// link.
int DirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                  int srcType, int dstType, int blFileIndex, bool fresh, CopiedFiles *copied,
                  const core::Folder *into = nullptr);

// Syncs the file system held since before a copy was written, so that the
// copy at `target` reaches its medium before anything of its source is
// removed. False when it cannot: logged, the code set.
bool CopyDurable(const core::FileSystemHold &hold, const std::string &target);

// Before a finished copy is put in place: every source file saved again
// since its copy was made (its identity not among `copied`; without it, its
// size or modification time not its copy's) is copied again over its copy
// and synced, until one copy read it as it stayed. False (logged,
// QLIB_ERR_COPY_FAILED) when one could not be: its source must stay whole.
bool CarryChanges(const std::string &source, const std::string &copy, CopiedFiles *copied);

// Removes from the source of a finished copy what now exists at its
// destination: regular files with the metadata that followed them, then the
// folders that are left empty, the source folder last. A file saved again
// since is carried first as above and removed only once its copy holds what
// it holds; one that cannot be is kept. Everything else (names the copy does
// not carry, links, devices, what did not arrive) stays where it is and is
// logged. True when the source is gone whole.
bool RemoveCarried(const std::string &source, const std::string &destination, CopiedFiles *copied);

// Renames the staged copy (a folder of "@tmp", checked to be the top the copy
// made when `copied` is given) into the target's place, which must be free,
// and gives it the mode; no link is followed at either name. False (logged,
// errno set) when it is not put in place.
bool PutStagedCopy(const std::string &copy, const std::string &target, const CopiedFiles *copied,
                   mode_t mode);
// The same between folders the caller holds.
bool PutStagedCopyAt(const core::Folder &staging, const std::string &name,
                     const core::Folder &place, const std::string &targetName,
                     const CopiedFiles *copied, mode_t mode);

// KESTFolderPutAside of the entry `name` of a folder the caller holds; path
// is the entry's, for the names reported and logged.
int PutAsideAt(const core::Folder &folder, const std::string &name, const std::string &path,
               char *szAside, int cbAside);

// The file copy that reports where the file went (empty when nothing was
// copied or moved: a skip, the same file, a cancellation), and adds what it
// read to `copied` when it is given. A source that changed while it was read
// fails the copy (QLIB_ERR_COPY_FAILED); one moved is removed only when it
// is still as it was read, else it is kept and the copy fails.
int FileCopyRegularTo(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                      int dstType, int blFileIndex, std::string *pDone,
                      CopiedFiles *copied = nullptr);
// The same for the entry `name` of a folder held by its descriptor into the
// folder `into` under `toName` (fitted to FAT here), never through a link: a
// folder copy's entries. A copy (not a move) of a file that grew while it
// was read is the file as it was opened when its first bytes still read as
// copied; an earlier copy at the destination (overwrite 1) is replaced only by
// the complete new one, written beside it, synced and renamed over it.
int FileCopyRegularAt(const core::Folder &from, const char *name, const core::Folder &into,
                      const std::string &toName, const KEST_COPY_OPTION *pOption, int srcType,
                      int dstType, int blFileIndex, std::string *pDone,
                      CopiedFiles *copied = nullptr);

}  // namespace kest::shares::copy

#endif
