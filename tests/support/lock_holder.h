#ifndef KEST_TEST_LOCK_HOLDER_H
#define KEST_TEST_LOCK_HOLDER_H

// Another process holding one file of the lock table (/tmp/lock/<name>) with
// flock: until the object goes, or for holdMs milliseconds when that is not
// negative. The lock file must exist; the lock is held when the constructor
// returns.

#include <string>
#include <sys/types.h>

namespace kest::test {

class LockHolder {
public:
    LockHolder(const std::string &name, int op, int holdMs = -1);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

}  // namespace kest::test

#endif
