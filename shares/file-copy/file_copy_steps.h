#ifndef KEST_SHARES_FILE_COPY_STEPS_H
#define KEST_SHARES_FILE_COPY_STEPS_H

// What the file copy and the folder copy share: the options' defaults, the
// error codes of a failed statfs, and the owner, SMB attributes and times
// a copy carries.

#include <string>

#include "file_sync.h"
#include "kest_file_copy.h"
#include "kest_platform_stat.h"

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

// The folder copy into a folder that starts empty (a staging copy): an
// entry already at the destination is a collision
// (QLIB_ERR_DESTINATION_EXISTS), never merged, skipped or renamed, for the
// source is removed once the copy is in place. The top folder itself may exist.
// 0 or -1.
int CopyDirectoryFresh(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption);
// The walk of one folder; fresh as above.
int DirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                  int srcType, int dstType, int blFileIndex, bool fresh);

// Syncs the file system held since before a copy was written, so that the
// copy at `target` reaches its medium before anything of its source is
// removed. False when it cannot: logged, the code set.
bool CopyDurable(const core::FileSystemHold &hold, const std::string &target);

// Removes from the source of a finished copy what now exists at its
// destination: regular files with the metadata that followed them, then the
// folders that are left empty, the source folder last. Everything else
// (names the copy does not carry, links, devices, what did not arrive)
// stays where it is and is logged. True when the source is gone whole.
bool RemoveCarried(const std::string &source, const std::string &destination);

// The file copy that reports where the file went (empty when nothing was
// copied or moved: a skip, the same file, a cancellation).
int FileCopyRegularTo(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                      int dstType, int blFileIndex, std::string *pDone);

}  // namespace kest::shares::copy

#endif
