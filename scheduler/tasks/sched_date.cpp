// The scheduler's dates and the next trigger time of a task.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "core_clock.h"
#include "sched_parm.h"

namespace {

// A day holds at most 24 run times.
constexpr int kRunTimes = 32;
constexpr unsigned kLastHour = 23;

void FromTm(const struct tm &tm, KEST_SCHED_DATE *pDate)
{
    pDate->year = static_cast<uint32_t>(tm.tm_year + 1900);
    pDate->month = static_cast<uint32_t>(tm.tm_mon + 1);
    pDate->day = static_cast<uint32_t>(tm.tm_mday);
    pDate->weekday = static_cast<uint32_t>(tm.tm_wday);
    pDate->hour = static_cast<uint32_t>(tm.tm_hour);
    pDate->minute = static_cast<uint32_t>(tm.tm_min);
}

bool LocalTime(time_t when, KEST_SCHED_DATE *pDate)
{
    struct tm tm;
    if (localtime_r(&when, &tm) == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d localtime failed. %m");
        return false;
    }
    FromTm(tm, pDate);
    return true;
}

unsigned Hhmm(unsigned hour, unsigned minute)
{
    return hour * 100 + minute;
}

// The first run of the task's day later than now (hour * 100 + minute),
// or false when the day holds none after now.
bool RunLaterToday(const KEST_SCHED_TASK *t, const KEST_SCHED_DATE &now, KEST_SCHED_DATE *pRun)
{
    unsigned last = t->lastWorkHour > t->runHour ? t->lastWorkHour : t->runHour;
    int times = 0;
    for (unsigned h = t->runHour; times < kRunTimes && h <= last && h <= kLastHour;
         h += t->repeatHour, ++times) {
        if (Hhmm(h, t->runMin) > Hhmm(now.hour, now.minute)) {
            *pRun = now;
            pRun->hour = h;
            pRun->minute = t->runMin;
            return true;
        }
        if (t->repeatHour == 0) {
            break;
        }
    }
    return false;
}

// The next run day after today, as the task's type counts days; false for
// a task that runs on no later day.
bool NextRunDay(const KEST_SCHED_TASK *t, const KEST_SCHED_DATE &today, KEST_SCHED_DATE *pDay)
{
    *pDay = today;
    switch (t->type) {
    case KEST_SCHED_TYPE_DAILY:
        pDay->day += 1;
        return true;
    case KEST_SCHED_TYPE_WEEKLY: {
        unsigned i = 1;
        while (i <= 7 && !kest::scheduler::WeekHasDay(t, (today.weekday + i) % 7)) {
            ++i;
        }
        pDay->day += i;  // 8 when no day is a run day
        return true;
    }
    case KEST_SCHED_TYPE_MONTHLY:
        if (t->startDay <= today.day) {
            pDay->month += 1;
        }
        pDay->day = t->startDay;
        return true;
    case KEST_SCHED_TYPE_YEARLY:
        if (!(t->startMonth > today.month ||
              (t->startMonth == today.month && t->startDay > today.day))) {
            pDay->year += 1;
        }
        pDay->month = t->startMonth;
        pDay->day = t->startDay;
        return true;
    default:
        return false;  // once, and types no setter can make
    }
}

enum class Today { kMayRun, kNextDay, kStart, kNever };

// What the task's type says about today, before its run times are looked at.
Today TodayFor(const KEST_SCHED_TASK *t, const KEST_SCHED_DATE &now)
{
    KEST_SCHED_DATE start = {t->startYear, t->startMonth, t->startDay, 0, 0, 0};
    switch (t->type) {
    case KEST_SCHED_TYPE_DAILY:
        return Today::kMayRun;
    case KEST_SCHED_TYPE_WEEKLY:
        return kest::scheduler::WeekHasDay(t, now.weekday) ? Today::kMayRun : Today::kNextDay;
    case KEST_SCHED_TYPE_ONCE:
    case KEST_SCHED_TYPE_MONTHLY:
    case KEST_SCHED_TYPE_YEARLY:
        break;
    default:
        return Today::kNever;
    }
    int order = KESTSchedDateCompare(&now, &start);
    if (order < 0) {
        return Today::kStart;
    }
    if (order == 0) {
        return Today::kMayRun;
    }
    if (t->type == KEST_SCHED_TYPE_ONCE) {
        return Today::kNever;
    }
    bool sameDay = now.day == t->startDay &&
                   (t->type == KEST_SCHED_TYPE_MONTHLY || now.month == t->startMonth);
    return sameDay ? Today::kMayRun : Today::kNextDay;
}

void WriteTrigger(KEST_SCHED_TASK *pTask, const KEST_SCHED_DATE &when)
{
    snprintf(pTask->szNextTriggerTime, sizeof pTask->szNextTriggerTime, "%04u-%02u-%02u %02u:%02u",
             when.year, when.month, when.day, when.hour, when.minute);
}

}  // namespace

int KESTSchedDateToday(KEST_SCHED_DATE *pDate)
{
    QLIB_ARG_CHECK(((void *)0) != pDate, 0, -1);
    return LocalTime(kest::core::Now(), pDate) ? 0 : -1;
}

int KESTSchedDateCompare(const KEST_SCHED_DATE *pDate1, const KEST_SCHED_DATE *pDate2)
{
    QLIB_ARG_CHECK(((void *)0) != pDate1, 0, -1);
    QLIB_ARG_CHECK(NULL != pDate2, 0, -1);
    const uint32_t a[] = {pDate1->year, pDate1->month, pDate1->day};
    const uint32_t b[] = {pDate2->year, pDate2->month, pDate2->day};
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int KESTSchedDateNormalize(KEST_SCHED_DATE *pDate)
{
    QLIB_ARG_CHECK(((void *)0) != pDate, 0, -1);
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = static_cast<int>(pDate->year) - 1900;
    tm.tm_mon = static_cast<int>(pDate->month) - 1;
    tm.tm_mday = static_cast<int>(pDate->day);
    tm.tm_hour = static_cast<int>(pDate->hour);
    tm.tm_min = static_cast<int>(pDate->minute);
    // Whether the wall time lies in summer time is for the zone to say: a
    // fixed flag moves a summer time by an hour, and a late one into the
    // next day.
    tm.tm_isdst = -1;
    time_t when = mktime(&tm);
    if (when == static_cast<time_t>(-1)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d mktime failed. %04u-%02u-%02u", pDate->year, pDate->month,
                 pDate->day);
        return -1;
    }
    return LocalTime(when, pDate) ? 0 : -1;
}

int KESTSchedTaskNextTriggerTimeUpdate(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    KEST_SCHED_DATE now;
    if (KESTSchedDateToday(&now) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get date failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        QLIB_LOG(LOG_ERR, "%s:%d get trigger date failed. [%ld] " QLIB_ERR_FMT,
                 static_cast<long>(pTask->id), QLIB_ERR_ARGS);
        return -1;
    }
    Today today = TodayFor(pTask, now);
    KEST_SCHED_DATE when = now;
    if (today == Today::kStart) {
        // Written as it is: a start in the future is shown even when it is no date.
        when = {pTask->startYear, pTask->startMonth, pTask->startDay, 0,
                pTask->runHour,   pTask->runMin};
        WriteTrigger(pTask, when);
        return 0;
    }
    if (today == Today::kMayRun && RunLaterToday(pTask, now, &when)) {
        WriteTrigger(pTask, when);
        return 0;
    }
    if (today == Today::kNever || !NextRunDay(pTask, now, &when)) {
        snprintf(pTask->szNextTriggerTime, sizeof pTask->szNextTriggerTime, "N/A");
        return 0;
    }
    // The day is carried at noon, away from any change of clocks; the run
    // time is the task's wall time of that day.
    when.hour = 12;
    when.minute = 0;
    if (KESTSchedDateNormalize(&when) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d date normalization failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        QLIB_LOG(LOG_ERR, "%s:%d get trigger date failed. [%ld] " QLIB_ERR_FMT,
                 static_cast<long>(pTask->id), QLIB_ERR_ARGS);
        return -1;
    }
    when.hour = pTask->runHour;
    when.minute = pTask->runMin;
    WriteTrigger(pTask, when);
    return 0;
}

namespace {

bool AllOf(const char *text, const char *allowed)
{
    return text[strspn(text, allowed)] == '\0';
}

// The unsigned decimal at text, up to its first non-digit (empty reads 0).
uint32_t Decimal(const char *text)
{
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    }
    return value;
}

}  // namespace

int KESTSchedDateParse(const char *szDateOrg, KEST_SCHED_DATE *pDate)
{
    QLIB_ARG_CHECK(((void *)0) != szDateOrg, 0, -1);
    QLIB_ARG_CHECK(NULL != pDate, 0, -1);
    size_t length = strlen(szDateOrg);
    const char *first = strchr(szDateOrg, '/');
    const char *second = first != nullptr ? strchr(first + 1, '/') : nullptr;
    if (length < 8 || length > 10 || !AllOf(szDateOrg, "0123456789/") || first != szDateOrg + 4 ||
        second == nullptr || second - first < 2 || second - first > 3) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad date format: [%s]", szDateOrg);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    pDate->year = Decimal(szDateOrg);
    pDate->month = Decimal(first + 1);
    pDate->day = Decimal(second + 1);
    return 0;
}

int KESTSchedTimeParse(const char *szTimeOrg, KEST_SCHED_DATE *pDate)
{
    QLIB_ARG_CHECK(((void *)0) != szTimeOrg, 0, -1);
    QLIB_ARG_CHECK(NULL != pDate, 0, -1);
    size_t length = strlen(szTimeOrg);
    const char *colon = strchr(szTimeOrg, ':');
    if (length < 3 || length > 5 || !AllOf(szTimeOrg, "0123456789:") || colon == nullptr ||
        colon - szTimeOrg < 1 || colon - szTimeOrg > 2) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad time format: [%s]", szTimeOrg);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    pDate->hour = Decimal(szTimeOrg);
    pDate->minute = Decimal(colon + 1);
    return 0;
}
