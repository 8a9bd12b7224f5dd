#ifndef KEST_STORAGE_MD_NAMES_H
#define KEST_STORAGE_MD_NAMES_H

// The names of md arrays and of the disks under their members.

namespace kest::storage {

// The N of a "/dev/md%d" path (read as sscanf reads it): true, or false.
bool MdNumberOf(const char *path, int *number);

// The disk a disk or partition name lies on, without "/dev/": "sdb" for
// "sdb5" and "/dev/sdb5", so callers may name disks either way. False when
// the name does not fit.
bool BareDiskOf(const char *name, char (&disk)[64]);

}  // namespace kest::storage

#endif
