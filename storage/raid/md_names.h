#ifndef KEST_STORAGE_MD_NAMES_H
#define KEST_STORAGE_MD_NAMES_H

// The names of md arrays, of their levels and of the disks under their
// members.

#include <cstddef>

namespace kest::storage {

// The N of a "/dev/md%d" path (read as sscanf reads it): true, or false.
bool MdNumberOf(const char *path, int *number);

// The disk a disk or partition name lies on, without "/dev/": "sdb" for
// "sdb5" and "/dev/sdb5", so callers may name disks either way. False when
// the name does not fit.
bool BareDiskOf(const char *name, char (&disk)[64]);

// The md driver's name of a level code (RAID_LEVEL_*): "raid0", "raid1",
// "raid5", "raid6", "raid10", "linear"; null for any other code.
const char *RaidLevelName(int level);

// The level whose name the text begins with, the longest one ("raid10"
// before "raid1"), and that name's length; false when no name begins it.
bool RaidLevelAtStart(const char *text, int *level, size_t *length);

}  // namespace kest::storage

#endif
