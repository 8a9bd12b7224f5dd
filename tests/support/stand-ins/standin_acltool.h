#ifndef KEST_TESTS_STANDIN_ACLTOOL_H
#define KEST_TESTS_STANDIN_ACLTOOL_H

// The appliance's ACL tool, /usr/kest/bin/kestacltool: records its command
// line like every stand-in and exits with the status given; its "-copy"
// form copies the marker attribute, which stands for an ACL, from the
// source to the destination, and its "-set-eadir-acl" form gives the folder
// it is named the marker of the metadata folders' rules.

#include <string>
#include <vector>

namespace kest::test {

inline constexpr const char *kAclMarker = "trusted.kest.acl";
inline constexpr const char *kAclEaDirRules = "eadir-rules";
// Its calls, with the files handed over by descriptor resolved, and the exit
// status it was given, when not 0.
inline constexpr const char *kAclToolCallsFile = "/.sandbox/kestacltool.calls";
inline constexpr const char *kAclToolExitFile = "/.sandbox/kestacltool.exit";

void InstallAclToolStandIn(int exitStatus = 0);

// Its command lines with every "/proc/self/fd/<n>" it was given (a file
// handed to it by descriptor) as the path of that file.
std::vector<std::string> AclToolCalls();

}  // namespace kest::test

#endif
