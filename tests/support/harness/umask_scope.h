#ifndef KEST_TESTS_UMASK_SCOPE_H
#define KEST_TESTS_UMASK_SCOPE_H

// The process's umask for a scope, the caller's back after it: for a test
// that writes as a caller under that umask would (0, as some steps of the
// appliance leave it, lets every bit an open asks for through).

#include <sys/stat.h>
#include <sys/types.h>

namespace kest::test {

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskScope() { umask(saved_); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t saved_;
};

}  // namespace kest::test

#endif
