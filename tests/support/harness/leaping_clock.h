#ifndef KEST_TESTS_LEAPING_CLOCK_H
#define KEST_TESTS_LEAPING_CLOCK_H

// Core's clock moving on by a day at every reading while the object lives:
// a bounded wait (core's wait_bound.h) ends at its first look, however long
// its bound, without the test waiting it out.

#include <ctime>

#include "core_clock.h"

namespace kest::test {

class LeapingClock {
public:
    LeapingClock() : saved_(kest::core::clockNow)
    {
        Now() = time(nullptr);
        kest::core::clockNow = Leap;
    }
    ~LeapingClock() { kest::core::clockNow = saved_; }
    LeapingClock(const LeapingClock &) = delete;
    LeapingClock &operator=(const LeapingClock &) = delete;

private:
    static time_t &Now()
    {
        static time_t now = 0;
        return now;
    }
    static time_t Leap(time_t *now)
    {
        Now() += 86400;
        if (now != nullptr) {
            *now = Now();
        }
        return Now();
    }

    time_t (*saved_)(time_t *);
};

}  // namespace kest::test

#endif
