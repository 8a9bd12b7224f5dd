#include "wait_bound.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "core_clock.h"

namespace kest::core {

namespace {

// Short enough that a waiter rejoins the kernel's queue at once, long enough
// that a wait of minutes wakes only a few times a second.
constexpr uint64_t kSliceMs = 200;

}  // namespace

WaitBound::WaitBound(unsigned seconds)
    : seconds_(seconds), leftMs_(static_cast<uint64_t>(seconds) * 1000), start_(Now())
{
}

bool WaitBound::Next(unsigned *milliseconds)
{
    // The clock counts whole seconds: only a move past the bound shows that
    // all of it has gone by.
    const time_t now = Now();
    if (leftMs_ == 0 || (now >= start_ && static_cast<uint64_t>(now - start_) > seconds_)) {
        leftMs_ = 0;
        return false;
    }
    const uint64_t slice = std::min(leftMs_, kSliceMs);
    leftMs_ -= slice;
    *milliseconds = static_cast<unsigned>(slice);
    return true;
}

bool PollWithin(int fd, short events, WaitBound &bound)
{
    unsigned slice = 0;
    while (bound.Next(&slice)) {
        struct pollfd wait = {fd, events, 0};
        int ready = poll(&wait, 1, static_cast<int>(slice));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    errno = ETIMEDOUT;
    return false;
}

}  // namespace kest::core
