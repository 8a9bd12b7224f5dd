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
// The same for files and folders held open inside a tree others can write:
// the tool gets the descriptors and names them by "/proc/self/fd/<n>", which
// reach the very files held, whatever was renamed or linked since.
bool AclToolRunAt(const char *form, int fd, int secondFd = -1);

}  // namespace kest::shares

#endif
