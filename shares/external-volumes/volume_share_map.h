#ifndef KEST_SHARES_VOLUME_SHARE_MAP_H
#define KEST_SHARES_VOLUME_SHARE_MAP_H

// The share an external volume is given: the right map's key of its disk's
// GUID and mount point.

#include <cstddef>
#include <string>

namespace kest::disks {

// The share right map's key of a disk's GUID and mount point: "GUID|N" with
// the text after the mount point's last "-", or "GUID|".
std::string ShareMapKey(const std::string &guid, const std::string &mountPoint);

// The share the right map keeps for the disk's GUID (from guidTable) and the
// mount point, into name and path (each of `size` bytes): true when there is
// one.
bool MappedShare(const char *guidTable, const char *disk, const std::string &mountPoint, char *name,
                 char *path, size_t size);

}  // namespace kest::disks

#endif
