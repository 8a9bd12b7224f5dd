/*
 * Ties a descriptor to one owner at a time, with -1 for none. Moving hands the descriptor on and
 * leaves the source empty.
 */
#ifndef KEST_BASE_UNIQUE_FD_H
#define KEST_BASE_UNIQUE_FD_H

// A descriptor closed when its owner goes.

#include <unistd.h>

namespace kest::base {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            // The source lets go before the old descriptor here is closed, so no number has two
            // owners.
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor, no longer owned.
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Must not be given the descriptor already held: that one is closed before the new number is
    // stored.
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace kest::base

#endif
