// Next trigger times on a stopped clock in real time zones, and the date,
// list and name utilities.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kestsched.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"

namespace {

using kest::test::NewTask;
using kest::test::StoppedClock;

// A POSIX zone rule, which needs no zone database. The sign counts westward, so -1 is one hour
// ahead of UTC. Summer time runs from the last Sunday of March at 02:00 to the last Sunday of
// October at 03:00, which in 2024 are 31 March and 27 October.
constexpr const char *kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// A wall clock time in the zone of the test, not in UTC.
struct When {
    int year, month, day, hour, minute;
};

// The rows below fill this by position: type, week flags from Sunday on, start date, first run,
// hours between runs and last hour a run may start. Reordering the fields would silently change
// the meaning of the rows.
struct Schedule {
    int32_t type;
    const char *week;
    uint32_t startYear, startMonth, startDay;
    uint32_t runHour, runMin, repeatHour, lastWorkHour;
};

// Stops the clock at the given moment, copies the schedule into a fresh task and returns the text
// that the update writes into it. The task is filled directly and not through setters, so a row
// can hold values no setter makes, such as type 9.
std::string NextTrigger(const char *zone, When now, const Schedule &s)
{
    StoppedClock clock(zone);
    clock.Set(now.year, now.month, now.day, now.hour, now.minute);
    auto task = NewTask();
    task->type = s.type;
    strcpy(task->szWeek, s.week);
    task->startYear = s.startYear;
    task->startMonth = s.startMonth;
    task->startDay = s.startDay;
    task->runHour = s.runHour;
    task->runMin = s.runMin;
    task->repeatHour = s.repeatHour;
    task->lastWorkHour = s.lastWorkHour;
    // An update that returned 0 without writing anything would show up as "stale".
    strcpy(task->szNextTriggerTime, "stale");
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(KESTSchedTaskNextTriggerTimeUpdate(task.get()), 0);
    return task->szNextTriggerTime;
}

constexpr int32_t kOnce = KEST_SCHED_TYPE_ONCE;
constexpr int32_t kDaily = KEST_SCHED_TYPE_DAILY;
constexpr int32_t kWeekly = KEST_SCHED_TYPE_WEEKLY;
constexpr int32_t kMonthly = KEST_SCHED_TYPE_MONTHLY;
constexpr int32_t kYearly = KEST_SCHED_TYPE_YEARLY;

// The next run is strictly later than now. Runs of a day start at the run hour and repeat until
// the last work hour, but not past 23: 10:30 every 2 hours until 15 gives 10:30, 12:30 and 14:30.
// At 12:30 the answer is 14:30, and at 14:31 it is 10:30 of the next run day.
TEST(NextTrigger, RunsOfADayAndTheNextRunDayOfEachType)
{
    // Computed dates are carried over when a month is too short: the 31st in April becomes 1 May,
    // and 29 February in 2014 becomes 1 March. A start date still in the future is copied
    // unchanged, so 2025-02-30 stays as it is.
    const struct {
        const char *what;
        When now;
        // Two weekly rows pin down odd flags. With no day set, the search ends eight days on, from
        // 19 to 27 July. With "011", the days from Wednesday on have no flag and count as run
        // days, so late on Wednesday 17 July the next run is on Thursday.
        Schedule schedule;
        // "N/A" stands for no further run: a task that runs once and whose time has come, or an
        // unknown type.
        const char *expected;
    } cases[] = {
        {"daily, before the first run",
         {2024, 5, 6, 9, 0},
         {kDaily, "1111111", 0, 0, 0, 10, 30, 2, 15},
         "2024-05-06 10:30"},
        {"daily, at a run: the next one",
         {2024, 5, 6, 12, 30},
         {kDaily, "1111111", 0, 0, 0, 10, 30, 2, 15},
         "2024-05-06 14:30"},
        {"daily, after the last run",
         {2024, 5, 6, 14, 31},
         {kDaily, "1111111", 0, 0, 0, 10, 30, 2, 15},
         "2024-05-07 10:30"},
        {"last work hour below the run hour: one run",
         {2024, 5, 6, 10, 31},
         {kDaily, "1111111", 0, 0, 0, 10, 30, 2, 5},
         "2024-05-07 10:30"},
        {"runs stop at hour 23",
         {2024, 5, 6, 23, 30},
         {kDaily, "1111111", 0, 0, 0, 0, 0, 1, 99},
         "2024-05-07 00:00"},
        {"hourly until 23",
         {2024, 5, 6, 22, 30},
         {kDaily, "1111111", 0, 0, 0, 0, 0, 1, 99},
         "2024-05-06 23:00"},
        {"daily, at the end of a month",
         {2024, 12, 31, 23, 0},
         {kDaily, "1111111", 0, 0, 0, 3, 0, 0, 0},
         "2025-01-01 03:00"},
        {"once, start tomorrow",
         {2024, 5, 6, 20, 0},
         {kOnce, "1111111", 2024, 5, 7, 8, 15, 0, 0},
         "2024-05-07 08:15"},
        {"once, on its day before the run",
         {2024, 5, 7, 8, 0},
         {kOnce, "1111111", 2024, 5, 7, 8, 15, 0, 0},
         "2024-05-07 08:15"},
        {"once, on its day after the run",
         {2024, 5, 7, 8, 15},
         {kOnce, "1111111", 2024, 5, 7, 8, 15, 0, 0},
         "N/A"},
        {"once, a day later",
         {2024, 5, 8, 0, 0},
         {kOnce, "1111111", 2024, 5, 7, 8, 15, 0, 0},
         "N/A"},
        {"a future start is written as it is",
         {2024, 5, 6, 0, 0},
         {kOnce, "1111111", 2025, 2, 30, 8, 15, 0, 0},
         "2025-02-30 08:15"},
        {"monthly, later this month",
         {2024, 5, 6, 12, 0},
         {kMonthly, "1111111", 2024, 1, 15, 6, 0, 0, 0},
         "2024-05-15 06:00"},
        {"monthly, on its day before the run",
         {2024, 5, 15, 5, 0},
         {kMonthly, "1111111", 2024, 1, 15, 6, 0, 0, 0},
         "2024-05-15 06:00"},
        {"monthly, on its day after the run",
         {2024, 5, 15, 7, 0},
         {kMonthly, "1111111", 2024, 1, 15, 6, 0, 0, 0},
         "2024-06-15 06:00"},
        {"monthly on the 31st, in April",
         {2024, 4, 30, 23, 0},
         {kMonthly, "1111111", 2024, 1, 31, 6, 0, 0, 0},
         "2024-05-01 06:00"},
        {"yearly, next year",
         {2024, 12, 26, 0, 0},
         {kYearly, "1111111", 2020, 12, 25, 9, 0, 0, 0},
         "2025-12-25 09:00"},
        {"yearly, later this year",
         {2024, 8, 1, 0, 0},
         {kYearly, "1111111", 2020, 12, 25, 9, 0, 0, 0},
         "2024-12-25 09:00"},
        {"yearly on 29 February, in 2013",
         {2013, 3, 1, 0, 0},
         {kYearly, "1111111", 2012, 2, 29, 9, 0, 0, 0},
         "2014-03-01 09:00"},
        {"yearly on 29 February, in 2015",
         {2015, 3, 1, 0, 0},
         {kYearly, "1111111", 2012, 2, 29, 9, 0, 0, 0},
         "2016-02-29 09:00"},
        {"weekly, no run day: eight days on",
         {2024, 7, 19, 12, 0},
         {kWeekly, "0000000", 0, 0, 0, 22, 5, 0, 0},
         "2024-07-27 22:05"},
        {"weekly, a short week runs on the days it lacks",
         {2024, 7, 17, 23, 0},
         {kWeekly, "011", 0, 0, 0, 22, 5, 0, 0},
         "2024-07-18 22:05"},
        {"weekly, today is no run day",
         {2024, 7, 20, 1, 0},
         {kWeekly, "0100010", 0, 0, 0, 22, 5, 0, 0},
         "2024-07-22 22:05"},
        {"a type no setter makes",
         {2024, 7, 20, 1, 0},
         {9, "1111111", 0, 0, 0, 22, 5, 0, 0},
         "N/A"},
    };
    // UTC has no summer time, so these rows test the calendar rules alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextTrigger("UTC", c.now, c.schedule), c.expected);
    }
}

// The day of the March change has 23 hours and that of the October change 25. Adding 24 hours to
// the run at 03:30 would give 04:30 in March and 02:30 in October, so the next run has to be built
// from calendar fields.
TEST(NextTrigger, ATaskKeepsItsWallTimeAcrossChangesOfSummerTime)
{
    const struct {
        When now;
        Schedule schedule;
        // In the last row 02:30 does not exist on 31 March, as the clock goes from 02:00 to 03:00.
        // The text still names the time the task was set to.
        const char *expected;
    } cases[] = {
        {{2024, 3, 30, 23, 30}, {kDaily, "1111111", 0, 0, 0, 3, 30, 0, 0}, "2024-03-31 03:30"},
        {{2024, 7, 16, 23, 30}, {kDaily, "1111111", 0, 0, 0, 3, 30, 0, 0}, "2024-07-17 03:30"},
        {{2024, 10, 26, 23, 30}, {kDaily, "1111111", 0, 0, 0, 3, 30, 0, 0}, "2024-10-27 03:30"},
        {{2024, 7, 19, 23, 30}, {kWeekly, "0100010", 0, 0, 0, 22, 5, 0, 0}, "2024-07-22 22:05"},
        {{2024, 7, 31, 23, 30}, {kMonthly, "1111111", 2024, 1, 1, 0, 15, 0, 0}, "2024-08-01 00:15"},
        {{2024, 3, 30, 23, 30}, {kDaily, "1111111", 0, 0, 0, 2, 30, 0, 0}, "2024-03-31 02:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(NextTrigger(kCentralEurope, c.now, c.schedule), c.expected);
    }
}

// 23:30 in summer time is 21:30 UTC, so an hour of 23 shows that the local zone was used. Weekdays
// count from Sunday as 0, which makes this Friday 5.
TEST(SchedDate, TodayIsTheStoppedClockInTheLocalZone)
{
    StoppedClock clock(kCentralEurope);
    clock.Set(2024, 7, 19, 23, 30);
    KEST_SCHED_DATE today = {};
    ASSERT_EQ(KESTSchedDateToday(&today), 0);
    EXPECT_EQ(today.year, 2024u);
    EXPECT_EQ(today.month, 7u);
    EXPECT_EQ(today.day, 19u);
    EXPECT_EQ(today.weekday, 5u);
    EXPECT_EQ(today.hour, 23u);
    EXPECT_EQ(today.minute, 30u);
}

// The fields are year, month, day, weekday, hour and minute. Each input has weekday 0 and must
// come back with the right one: 31 April 2024 becomes 1 May, a Wednesday, and month 13 becomes
// January of the next year.
TEST(SchedDate, NormalizingCarriesOverflowingFieldsAndFillsTheWeekday)
{
    const struct {
        KEST_SCHED_DATE in;
        KEST_SCHED_DATE out;
    } cases[] = {
        {{2024, 4, 31, 0, 12, 0}, {2024, 5, 1, 3, 12, 0}},
        {{2024, 13, 1, 0, 12, 0}, {2025, 1, 1, 3, 12, 0}},
        {{2023, 2, 29, 0, 23, 59}, {2023, 3, 1, 3, 23, 59}},
        {{2024, 7, 19, 0, 23, 30}, {2024, 7, 19, 5, 23, 30}},
    };
    // A zone with summer time is needed here: a conversion that took winter time for granted would
    // turn 12:00 on 1 May into 13:00.
    StoppedClock clock(kCentralEurope);
    for (const auto &c : cases) {
        // Normalizing rewrites the date in place, so it works on a copy of the constant row.
        KEST_SCHED_DATE date = c.in;
        ASSERT_EQ(KESTSchedDateNormalize(&date), 0);
        EXPECT_EQ(date.year, c.out.year);
        EXPECT_EQ(date.month, c.out.month);
        EXPECT_EQ(date.day, c.out.day);
        EXPECT_EQ(date.weekday, c.out.weekday);
        EXPECT_EQ(date.hour, c.out.hour) << "summer time is the zone's to say";
        EXPECT_EQ(date.minute, c.out.minute);
    }
}

TEST(SchedDate, DatesCompareByYearMonthAndDayOnly)
{
    // Weekday and time are set here and zero in the rows, so the result 0 for the same day shows
    // that they are not compared.
    const KEST_SCHED_DATE a = {2024, 7, 19, 5, 23, 30};
    const struct {
        KEST_SCHED_DATE b;
        int expected;
    } cases[] = {
        {{2024, 7, 19, 0, 0, 0}, 0}, {{2024, 7, 20, 0, 0, 0}, -1}, {{2024, 8, 1, 0, 0, 0}, -1},
        {{2025, 1, 1, 0, 0, 0}, -1}, {{2024, 7, 18, 0, 0, 0}, 1},  {{2023, 12, 31, 0, 0, 0}, 1},
    };
    // The year decides before the month and the month before the day: 1 January 2025 is later than
    // 19 July 2024 although its month and day are smaller.
    for (const auto &c : cases) {
        EXPECT_EQ(KESTSchedDateCompare(&a, &c.b), c.expected)
            << c.b.year << "-" << c.b.month << "-" << c.b.day;
    }
    // A missing date on either side gives -1, the same value as for an earlier first date.
    EXPECT_EQ(KESTSchedDateCompare(nullptr, &a), -1);
    EXPECT_EQ(KESTSchedDateCompare(&a, nullptr), -1);
}

// A date is a year of four digits, then month and day of at most two, parted by slashes. Only the
// form is checked and not the calendar, so 2012/2/30 passes. An empty day reads as 0 in "2012/12/"
// but is refused in "2012/1/".
TEST(SchedDate, DatesAndTimesParseInTheirOneForm)
{
    const struct {
        const char *text;
        int result;
        uint32_t year, month, day;
    } dates[] = {
        {"2012/1/1", 0, 2012, 1, 1},   {"2012/01/31", 0, 2012, 1, 31}, {"2012/12/", 0, 2012, 12, 0},
        {"2012/2/30", 0, 2012, 2, 30}, {"12/01/2012", -1, 0, 0, 0},    {"2012-01-01", -1, 0, 0, 0},
        {"2012/123/1", -1, 0, 0, 0},   {"2012/1/", -1, 0, 0, 0},       {"20120/1/1", -1, 0, 0, 0},
        {"2012/01/011", -1, 0, 0, 0},  {"2012/1234", -1, 0, 0, 0},     {"", -1, 0, 0, 0},
    };
    for (const auto &c : dates) {
        SCOPED_TRACE(c.text);
        // The nines show which fields a parse touches: a date leaves the hour alone and a time
        // leaves the year alone, so both can be read into one record.
        KEST_SCHED_DATE date = {9, 9, 9, 9, 9, 9};
        QLIBCErrSetCode(QLIB_ERR_NONE);
        ASSERT_EQ(KESTSchedDateParse(c.text, &date), c.result);
        if (c.result == 0) {
            EXPECT_EQ(date.year, c.year);
            EXPECT_EQ(date.month, c.month);
            EXPECT_EQ(date.day, c.day);
            EXPECT_EQ(date.hour, 9u);
        } else {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
        }
    }
    // Hour and minute take one or two digits each, and neither the colon nor the hour may be
    // missing.
    const struct {
        const char *text;
        int result;
        uint32_t hour, minute;
    } times[] = {
        {"9:05", 0, 9, 5},   {"09:05", 0, 9, 5}, {"23:5", 0, 23, 5},   {"905", -1, 0, 0},
        {"123:4", -1, 0, 0}, {"9.05", -1, 0, 0}, {"09:055", -1, 0, 0}, {":05", -1, 0, 0},
    };
    for (const auto &c : times) {
        SCOPED_TRACE(c.text);
        KEST_SCHED_DATE date = {9, 9, 9, 9, 9, 9};
        QLIBCErrSetCode(QLIB_ERR_NONE);
        ASSERT_EQ(KESTSchedTimeParse(c.text, &date), c.result);
        if (c.result == 0) {
            EXPECT_EQ(date.hour, c.hour);
            EXPECT_EQ(date.minute, c.minute);
            EXPECT_EQ(date.year, 9u);
        } else {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
        }
    }
}

TEST(SchedUtil, NamesAndFlagsConvertBothWays)
{
    const char *const days[] = {"Sun", "Mon", "Tue"};
    // The character at each position stands for the name at the same position, so "101" picks the
    // first and the third.
    EXPECT_STREQ(KESTSchedEnumFlagsToNames("101", days, 3), "Sun,Tue");
    EXPECT_STREQ(KESTSchedEnumFlagsToNames("0000", days, 3), "");
    // Any character but '0' counts as set, and characters beyond the number of names are not read.
    // Flags shorter than the list are refused with a null, as the next line shows.
    EXPECT_STREQ(KESTSchedEnumFlagsToNames("1x1", days, 2), "Sun,Mon");
    EXPECT_EQ(KESTSchedEnumFlagsToNames("10", days, 3), nullptr);
    // Names match without regard to case. Empty and unknown names are skipped, so "Mon,,Wed" sets
    // only Monday, as Wednesday is not in this list.
    EXPECT_STREQ(KESTSchedEnumNamesToFlags("sun,TUE", days, 3), "101");
    EXPECT_STREQ(KESTSchedEnumNamesToFlags("Mon,,Wed", days, 3), "010");
    EXPECT_STREQ(KESTSchedEnumNamesToFlags("", days, 3), "000");
    EXPECT_EQ(KESTSchedEnumNamesToFlags("Sun", days, 0), nullptr);
    EXPECT_EQ(KESTSchedEnumNamesToFlags(nullptr, days, 3), nullptr);
}

TEST(SchedUtil, FreeingAListFreesEveryTaskAndEmptiesTheHead)
{
    KEST_SCHED_TASK *head = nullptr;
    for (int i = 0; i < 3; ++i) {
        // release() hands the task over to the list, which KESTSchedTaskListFree then has to free.
        KEST_SCHED_TASK *task = NewTask().release();
        task->next = head;
        head = task;
    }
    EXPECT_EQ(KESTSchedTaskListFree(&head), 0);  // the sanitizer sees any leak
    EXPECT_EQ(head, nullptr);
    // The head is null by now: an empty list is no error, but a missing pointer to the head is.
    EXPECT_EQ(KESTSchedTaskListFree(&head), 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskListFree(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
