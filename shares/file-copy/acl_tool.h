#ifndef KEST_SHARES_ACL_TOOL_H
#define KEST_SHARES_ACL_TOOL_H

// The appliance's ACL tool, the only way the system changes access-control
// lists: run from an argument vector (no shell), waited for. Its command
// forms, each with the paths it takes:
//   -set-share-default-perm <share folder>  a share folder's default permissions
//   -set-eadir-acl <metadata folder>       the rules of metadata folders
//   -copy <source> <destination>           the destination's ACL becomes the source's
//   -enforce-inherit <destination>         the destination takes its folder's inherited entries

namespace kest::shares {

constexpr const char *kAclTool = "/usr/kest/bin/kestacltool";

// Runs one form: true when the tool ran and exited 0.
bool AclToolRun(const char *form, const char *path, const char *secondPath = nullptr);

}  // namespace kest::shares

#endif
