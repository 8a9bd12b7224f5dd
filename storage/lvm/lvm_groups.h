#ifndef KEST_STORAGE_LVM_GROUPS_H
#define KEST_STORAGE_LVM_GROUPS_H

// Volume groups by their paths: which ones removals may act on, and their
// activation.

namespace kest::storage {

// Whether the path is exactly a group path "/dev/vg<number>" as the storage
// pools name them (no leading zero, nothing after): what removals act on.
bool IsGroupPath(const char *path);

// vgchange with the switch ("-ay", "-an") for the group, or every group when
// it is null or empty: 0, or -1 (logged in the caller's name).
int VgChange(const char *change, const char *vgPath, const char *file, int line);

}  // namespace kest::storage

#endif
