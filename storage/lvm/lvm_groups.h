#ifndef KEST_STORAGE_LVM_GROUPS_H
#define KEST_STORAGE_LVM_GROUPS_H

// Volume groups by their paths: which ones removals may act on, their
// activation, and the volumes in them.

#include <string>

#include "path_name.h"

namespace kest::storage {

// Whether the path is exactly a group path "/dev/vg<number>" as the storage
// pools name them (no leading zero, nothing after): what removals act on.
bool IsGroupPath(const char *path);

// vgchange with the switch ("-ay", "-an") for the group, or every group when
// it is null or empty: 0, or -1 (logged in the caller's name).
int VgChange(const char *change, const char *vgPath, const char *file, int line);

// The LVM tools' name of a volume of the group, "<group>/<volume>", into
// `path`. False, logged and with the error state set at the caller's site,
// for a missing group or volume, or a volume name that is not one component
// (it would name a volume of another group).
bool VolumeOfGroup(const char *vgPath, const char *lvName, std::string &path, core::CheckSite site);

}  // namespace kest::storage

#endif
