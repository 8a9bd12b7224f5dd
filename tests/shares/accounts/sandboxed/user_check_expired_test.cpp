/*
 * Pins down the second at which an account expires, from an expiry day counted since the epoch and
 * the time zone written in /etc/TZ. The fixture puts a settable clock behind the library's hook,
 * so each test picks a second and asks on both sides of a boundary. Two tests pass the day
 * directly; the last looks accounts up by name.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "core_clock.h"
#include "shares/sandboxed/account_fixture.h"
#include "kest_user.h"
#include "support/appliance/appliance.h"

namespace {

using kest::test::AccountTest;

time_t clockNow = 0;

time_t TestClock(time_t *out)
{
    if (out != nullptr) {
        *out = clockNow;
    }
    return clockNow;
}

class AccountExpiry : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        kest::core::clockNow = TestClock;
    }
    void TearDown() override
    {
        // The hook is shared by the whole process, and one test sets TZ itself, so both go back
        // before the next test.
        kest::core::clockNow = time;
        setenv("TZ", "UTC", 1);
        AccountTest::TearDown();
    }
};

constexpr int32_t kDay = 20000;                   // 2024-10-04
constexpr time_t kUtcEnd = (kDay + 1) * 86400LL;  // midnight UTC after it

}  // namespace

TEST_F(AccountExpiry, ADayEndsAtTheLocalMidnightAfterIt)
{
    struct Case {
        const char *zone;  // the content of /etc/TZ
        time_t end;        // the first second of expiry
    };
    const Case cases[] = {
        {"XST-12\n", kUtcEnd - 12 * 3600},  // twelve hours east of UTC
        {"XST+12\n", kUtcEnd + 12 * 3600},  // twelve hours west
        {"XST-1\n", kUtcEnd - 3600},
        {"UTC0\n", kUtcEnd},
        // In summer time the local midnight comes one more hour earlier.
        {"CET-1CEST,M3.5.0,M10.5.0/3\n", kUtcEnd - 2 * 3600},
    };
    for (const Case &c : cases) {
        kest::test::WriteFile("/etc/TZ", c.zone);
        clockNow = c.end - 1;
        EXPECT_EQ(KESTUserCheckExpired(kDay), 0) << c.zone;
        clockNow = c.end;
        EXPECT_EQ(KESTUserCheckExpired(kDay), 1) << c.zone;
        EXPECT_EQ(KESTUserCheckExpired(kDay + 1), 0) << c.zone;
        EXPECT_EQ(KESTUserCheckExpired(-1), 0) << "never expires";
    }
    // A moment in 2033, years past day 20000: a negative day still means no expiry, down to
    // INT32_MIN.
    clockNow = 2000000000;
    EXPECT_EQ(KESTUserCheckExpired(-1), 0);
    EXPECT_EQ(KESTUserCheckExpired(INT32_MIN), 0);
}

TEST_F(AccountExpiry, AZoneFileWithoutItsNewlineLeavesTzAsItWas)
{
    const std::string files[] = {"XST-12", "", std::string(200, 'A') + "\n"};
    for (const std::string &zone : files) {
        kest::test::WriteFile("/etc/TZ", zone);
        setenv("TZ", "XST+3", 1);
        // With XST+3 still in force the day ends three hours after UTC midnight, so this is its
        // last second. Had XST-12 been taken from the file, the answer would already be 1.
        clockNow = kUtcEnd + 3 * 3600 - 1;
        EXPECT_EQ(KESTUserCheckExpired(kDay), 0) << zone;
        EXPECT_STREQ(getenv("TZ"), "XST+3") << zone;
        EXPECT_TRUE(kest::test::LoggedEnding(LOG_ERR, "Failed to set environment variable: TZ"));
    }
    ASSERT_EQ(unlink("/etc/TZ"), 0);
    clockNow = kUtcEnd + 3 * 3600;
    EXPECT_EQ(KESTUserCheckExpired(kDay), 1) << "no zone file";
    EXPECT_STREQ(getenv("TZ"), "XST+3");
}

TEST_F(AccountExpiry, AnAccountExpiresByItsShadowExpiryDay)
{
    kest::test::WriteFile("/etc/TZ", "UTC0\n");
    struct Case {
        const char *name;
        time_t now;
        int expected;
    };
    // Day 19000 ends at 19001 * 86400 in UTC, so its last second gives 0 and the next one 1. An
    // unknown name gives -1, as a null one does.
    const Case cases[] = {
        {"alice", kUtcEnd - 1, 0},
        {"ALICE", kUtcEnd, 1},  // shadow expiry day 20000
        {"bob", kUtcEnd, 0},    // no expiry day
        {"DOM\\bob", 19000 * 86400LL + 86399, 0},
        {"DOM\\bob", 19001 * 86400LL, 1},
        {"ghost", kUtcEnd, -1},
    };
    for (const Case &c : cases) {
        clockNow = c.now;
        EXPECT_EQ(KESTUserIsExpired(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(KESTUserIsExpired(nullptr), -1);
}
