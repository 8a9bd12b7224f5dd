#ifndef KEST_SHARES_EA_FS_KIND_H
#define KEST_SHARES_EA_FS_KIND_H

// Which form of metadata a kind of volume keeps.

#include <string>

#include "kest_fs.h"
#include "path_parts.h"

namespace kest::shares::ea {

// FAT and NTFS keep "._" sidecars; they cannot hold "@eaDir" streams.
inline bool KeepsSidecars(int fsType)
{
    return fsType == KEST_FS_VFAT || fsType == KEST_FS_NTFS;
}

// The folder of a path (the path cut at its last "/"; "/" for a path in
// the root), or empty when it has no "/".
inline std::string FolderOf(const std::string &path)
{
    return path.find('/') == std::string::npos ? std::string() : base::PathFolder(path);
}

}  // namespace kest::shares::ea

#endif
