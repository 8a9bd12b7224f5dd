#ifndef KEST_CORE_CORE_CLOCK_H
#define KEST_CORE_CORE_CLOCK_H

// The clock every subsystem reads and the pause it waits with, one pair for
// the whole system so that a test replaces both in one place.

#include <cstdint>
#include <ctime>

namespace kest::core {

extern time_t (*clockNow)(time_t *now);
extern void (*clockPause)(uint64_t microseconds);

// Whether the pause is the real one: a test that took pauses out of real time
// wants every bounded wait spent in them, not in the kernel.
bool PauseIsReal();

inline time_t Now()
{
    return clockNow(nullptr);
}

inline void PauseSeconds(unsigned seconds)
{
    clockPause(static_cast<uint64_t>(seconds) * 1000000);
}

inline void PauseMillis(unsigned milliseconds)
{
    clockPause(static_cast<uint64_t>(milliseconds) * 1000);
}

}  // namespace kest::core

#endif
