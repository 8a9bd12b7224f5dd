#include "core_clock.h"

#include <cerrno>

namespace kest::core {

namespace {

// The whole pause, however often a signal interrupts it.
void Sleep(uint64_t microseconds)
{
    struct timespec left = {static_cast<time_t>(microseconds / 1000000),
                            static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

time_t (*clockNow)(time_t *now) = time;
void (*clockPause)(uint64_t microseconds) = Sleep;

bool PauseIsReal()
{
    return clockPause == Sleep;
}

}  // namespace kest::core
