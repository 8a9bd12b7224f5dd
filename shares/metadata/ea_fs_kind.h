#ifndef KEST_SHARES_EA_FS_KIND_H
#define KEST_SHARES_EA_FS_KIND_H

// Which form of metadata a kind of volume keeps.

#include <string>

#include "kest_fs.h"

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
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace kest::shares::ea

#endif
