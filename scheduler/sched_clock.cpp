#include "sched_clock.h"

#include <cerrno>

namespace kest::scheduler {

namespace {

void Sleep(unsigned long microseconds)
{
    struct timespec left = {static_cast<time_t>(microseconds / 1000000),
                            static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

time_t (*schedClock)(time_t *) = time;
void (*schedPause)(unsigned long microseconds) = Sleep;

}  // namespace kest::scheduler
