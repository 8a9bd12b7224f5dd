#ifndef KEST_TEST_SHARE_CHANGE_DOUBLE_H
#define KEST_TEST_SHARE_CHANGE_DOUBLE_H

// KESTShareSet, KESTShareDelete and KESTShareMove (kest_share_change.h)
// answered in place of the share changes until those are built: each call
// is recorded, and smb.conf, the share folders and the moved data are left
// as the real change would leave them, so lookups read them back. Linked
// into the suites that place service shares (tests/CMakeLists.txt:
// kestsharechangedouble).

#include <string>
#include <vector>

namespace kest::test {

// Every call so far, oldest first: "KESTShareSet <name> <path> <access
// type> [<read list>] [<write list>]",
// "KESTShareDelete <name> <clean>", "KESTShareMove <old> <new> <step>".
std::vector<std::string> ShareChangeCalls();
// Makes KESTShareSet of that share name fail (0x1400 set), or none when empty.
void FailShareSet(const std::string &name);

}  // namespace kest::test

#endif
