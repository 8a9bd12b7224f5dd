#ifndef KEST_CORE_WAIT_BOUND_H
#define KEST_CORE_WAIT_BOUND_H

// A wait that cannot last longer than its bound, whoever holds what it waits
// for. It is spent in short slices, each waited by the kernel (a semaphore,
// poll); it ends when the slices add up to the bound or when core's clock has
// moved on past it, whichever comes first: a clock set back never stretches it,
// and a test's clock ends it at once.

#include <cstdint>
#include <ctime>

namespace kest::core {

class WaitBound {
public:
    explicit WaitBound(unsigned seconds);

    // The next slice to wait, in milliseconds; false once the bound is
    // spent. A slice is spent whether or not the wait took all of it.
    bool Next(unsigned *milliseconds);
    unsigned Seconds() const { return seconds_; }

private:
    unsigned seconds_;
    uint64_t leftMs_;
    time_t start_;
};

// Waits within the bound for the descriptor to be ready for `events` (poll's
// POLLIN, POLLOUT): whether it became so; false with errno ETIMEDOUT when the
// bound ran out.
bool PollWithin(int fd, short events, WaitBound &bound);

}  // namespace kest::core

#endif
