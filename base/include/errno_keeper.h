#ifndef KEST_BASE_ERRNO_KEEPER_H
#define KEST_BASE_ERRNO_KEEPER_H

// Keeps errno of a failing call across the clean-up after it: the value at
// the keeper's start is back when it goes.

#include <cerrno>

namespace kest::base {

class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper &) = delete;
    ErrnoKeeper &operator=(const ErrnoKeeper &) = delete;

private:
    int saved_;
};

}  // namespace kest::base

#endif
