#ifndef KEST_STORAGE_SPACE_GROUP_PATH_H
#define KEST_STORAGE_SPACE_GROUP_PATH_H

// The volume group a space lies on.

#include "kest_space_expand.h"

namespace kest::storage {

// The path of the space's volume group: its record's, else the group of its
// device ("/dev/vg1000" of "/dev/vg1000/lv"). False when it has none.
bool SpaceGroupPath(const SPACE_INFO *pSpace, char (&path)[LVM_PATH_SIZE]);

}  // namespace kest::storage

#endif
