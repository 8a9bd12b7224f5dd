#ifndef KEST_TESTS_LOCK_HOLDER_H
#define KEST_TESTS_LOCK_HOLDER_H

// Another process holding one of the lock table's files (/tmp/lock/<name>),
// or any other lock file named by its absolute path, as a second caller of a
// locked operation would.

#include <string>
#include <sys/types.h>

namespace kest::test {

class LockHolder {
public:
    // Holds the file with flock `op` (LOCK_SH or LOCK_EX) until destroyed,
    // or for `holdMs` milliseconds when that is not negative. Returns once it
    // holds the lock; throws when it cannot take it.
    LockHolder(const std::string &name, int op, int holdMs = -1);
    ~LockHolder();
    // Lets the lock go, and returns once the holder has ended.
    void Release();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// Whether a lock of `op` on /tmp/lock/<name> could be had right now through
// a separate open file: flock excludes that even inside this process.
bool LockFree(const std::string &name, int op);

}  // namespace kest::test

#endif
