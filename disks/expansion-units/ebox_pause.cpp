/*
 * Provides the replaceable pause function, which by default sleeps for the full time even when
 * signals interrupt it.
 */
#include <cerrno>
#include <ctime>

#include "kest_ebox.h"

namespace {

void Sleep(unsigned int microseconds)
{
    // 1500000 becomes 1 second and 500000000 nanoseconds, which keeps the nanosecond part below
    // one second.
    struct timespec left = {static_cast<time_t>(microseconds / 1000000),
                            static_cast<long>(microseconds % 1000000) * 1000};
    // An interrupted nanosleep stores the remaining time in left, so the next round sleeps only
    // the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

void (*gKestEBoxPause)(unsigned int microseconds) = Sleep;
