#ifndef KEST_TESTS_CAPABILITIES_H
#define KEST_TESTS_CAPABILITIES_H

// Root without some of its rights, as a process of another user or a
// confined daemon runs: capabilities taken out of the effective set (the
// permitted set keeps them). For the rest of the process: run it in a child,
// or at the end of a sandboxed test.

#include <initializer_list>

namespace kest::test {

// True when the capabilities (CAP_SYS_NICE, ...) are out of the effective set.
bool DropEffectiveCapabilities(std::initializer_list<int> capabilities);

// Without the override of file permissions, so that a test can show a file
// or folder that cannot be read: drops CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH.
bool DropFileAccessOverride();

// The same for every program this process starts from here on, which as
// root would get the effective set back: the two leave the bounding set.
// For a child about to exec.
bool DropFileAccessOverrideForPrograms();

}  // namespace kest::test

#endif
