#ifndef KEST_TESTS_SYSCALL_FILTER_H
#define KEST_TESTS_SYSCALL_FILTER_H

// A kernel without some system calls, for the fallbacks of code that uses
// newer ones: the calls fail with ENOSYS for this process and what it starts
// from now on (run it in a child).

#include <vector>

namespace kest::test {

// False when no filter can be had (qemu-user refuses one).
bool WithoutSystemCalls(const std::vector<long> &calls);

}  // namespace kest::test

#endif
