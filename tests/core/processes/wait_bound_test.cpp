// Bounded waits: spent in slices, ended by the slices or by core's clock,
// whichever comes first.

#include <cerrno>
#include <ctime>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "core_clock.h"
#include "wait_bound.h"

namespace {

// Drives a wait bound with a fake clock whose readings are scripted, so both ways a wait can end
// are checked without real waiting. StepClock resets these two globals and points core's clock
// hook at SteppingClock; each reading then advances the shared time until the guard's destructor
// puts the real clock back.
time_t gClock = 0;
time_t gStep = 0;

// A clock that moves by the step at every reading.
time_t SteppingClock(time_t *now)
{
    // Steps before it answers: with a step of 10, the first reading after the reset is 1800000010.
    gClock += gStep;
    if (now != nullptr) {
        *now = gClock;
    }
    return gClock;
}

class StepClock {
public:
    explicit StepClock(time_t step)
    {
        gClock = 1800000000;
        gStep = step;
        kest::core::clockNow = SteppingClock;
    }
    // The hook is global, so a test that left it set would pass the fake clock on to later tests.
    ~StepClock() { kest::core::clockNow = time; }
    StepClock(const StepClock &) = delete;
    StepClock &operator=(const StepClock &) = delete;
};

TEST(WaitBound, EndsByItsSlicesOrByTheClockWhicheverComesFirst)
{
    const struct {
        const char *what;
        unsigned seconds;
        time_t step;  // the clock's move at each reading
        unsigned totalMs;
    } cases[] = {
        {"a still clock", 3, 0, 3000},
        {"a clock set back", 3, -100, 3000},
        {"a clock that jumps ahead", 3, 10, 0},
        {"a clock a second at each reading", 3, 1, 600},
        {"no wait at all", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Must precede the bound, so that the bound never reads the real clock.
        StepClock clock(c.step);
        kest::core::WaitBound bound(c.seconds);
        unsigned total = 0;
        unsigned slices = 0;
        // The cap keeps a bound that never ends from hanging the test.
        for (unsigned slice = 0; bound.Next(&slice) && slices < 1000; ++slices) {
            EXPECT_GT(slice, 0u);
            EXPECT_LE(slice, 1000u) << "short enough to rejoin a queue";
            total += slice;
        }
        EXPECT_EQ(total, c.totalMs);
        unsigned slice = 0;
        EXPECT_FALSE(bound.Next(&slice)) << "spent for good";
    }
}

TEST(WaitBound, APollEndsWhenTheDescriptorIsReadyOrTheBoundIsSpent)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        // Ten seconds a reading outruns the five-second bound, so the empty pipe times out early.
        StepClock clock(10);
        kest::core::WaitBound bound(5);
        errno = 0;
        EXPECT_FALSE(kest::core::PollWithin(ends[0], POLLIN, bound));
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    kest::core::WaitBound bound(5);
    EXPECT_TRUE(kest::core::PollWithin(ends[0], POLLIN, bound));
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
