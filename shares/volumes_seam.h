#ifndef KEST_SHARES_VOLUMES_SEAM_H
#define KEST_SHARES_VOLUMES_SEAM_H

// The volume and space lookups of share changes, replaceable by tests. The
// mounted volume of a path comes from the mount table until the mounted-
// volume list is built; the spaces are the space list's.

#include <stdint.h>

#include "kest_space.h"

namespace kest::shares {

// What share code reads of a mounted volume.
struct ShareVolume {
    int32_t type;      // KEST_VOLUME_*
    int32_t mounted;   // 0 or 1
    int32_t writable;  // 0 or 1
};

struct VolumesCalls {
    // 0 with the volume that holds an absolute path, -1 (0x0D00, 0x0600 no
    // mounted volume).
    int (*KESTMountVolInfoGet)(const char *szPath, ShareVolume *pVolume);
    // The spaces that match the filter into *ppList (which must be null):
    // their number, or -1.
    int (*KESTSpaceInfoEnum)(const SPACE_FILTER *pFilter, SPACE_INFO **ppList);
};

extern VolumesCalls volumesCalls;

// The defaults, for restoring the table.
const VolumesCalls &VolumesCallsDefault();

}  // namespace kest::shares

#endif
