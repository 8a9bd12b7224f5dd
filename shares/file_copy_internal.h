#ifndef KEST_SHARES_FILE_COPY_INTERNAL_H
#define KEST_SHARES_FILE_COPY_INTERNAL_H

// What the file copy and the folder copy share: the options' defaults, the
// error codes of a failed statfs, and the owner, SMB attributes and times
// a copy carries.

#include <string>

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

// The file copy that reports where the file went (empty when nothing was
// copied or moved: a skip, the same file, a cancellation).
int FileCopyRegularTo(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                      int dstType, int blFileIndex, std::string *pDone);

}  // namespace kest::shares::copy

#endif
