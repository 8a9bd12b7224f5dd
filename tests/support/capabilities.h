#ifndef KEST_TEST_CAPABILITIES_H
#define KEST_TEST_CAPABILITIES_H

// Root without some of its rights, as a process of another user or a
// confined daemon runs: capabilities taken out of the effective set (the
// permitted set keeps them). For a forked child that ends after its check.

#include <initializer_list>

namespace kest::test {

// True when the capabilities (CAP_SYS_NICE, ...) are out of the effective set.
bool DropEffectiveCapabilities(std::initializer_list<int> capabilities);

}  // namespace kest::test

#endif
