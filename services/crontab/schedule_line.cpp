#include "schedule_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "qlib_log.h"
#include "qlib_str.h"
#include "qlib_szlist.h"

namespace {

// The lines are read for it, and logged as its.
constexpr const char *kFunction = "KESTScheduleGet";

// The reader's room for the hour and weekday texts (19 characters each).
constexpr int kFieldSize = 20;

// True when the text read into a full field went on in the line: a longer
// field is refused rather than read cut.
bool Overflowed(const char *field, const char *line, int end)
{
    return strlen(field) == kFieldSize - 1 && end > 0 && line[end] != '\0' &&
           !isspace(static_cast<unsigned char>(line[end]));
}

bool AllDigits(const char *text)
{
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (!isdigit(static_cast<unsigned char>(*text))) {
            return false;
        }
    }
    return true;
}

// Adds the days of one part of the weekday field: a day or a range "1-5",
// 0 to 7, where 7 is Sunday again as cron reads it. A part that reads no
// further than its first number counts as that day.
void AddDays(const char *part, int32_t *mask)
{
    char *end = nullptr;
    long first = strtol(part, &end, 10);
    long last = first;
    if (end != part && *end == '-' && isdigit(static_cast<unsigned char>(end[1]))) {
        char *rangeEnd = nullptr;
        long to = strtol(end + 1, &rangeEnd, 10);
        if (*rangeEnd == '\0') {
            last = to;
        }
    }
    if (first < 0 || first > 7 || last < first || last > 7) {
        long outside = first < 0 || first > 7 ? first : last;
        QLIBCLog(LOG_ERR, "%s(%d): wday field exceeded. : %ld", kFunction, __LINE__, outside);
        return;
    }
    for (long day = first; day <= last; ++day) {
        *mask |= 1 << (day % 7);
    }
}

int32_t WeekdayMask(const char *field)
{
    if (strcmp(field, "*") == 0) {
        return KEST_SCHEDULE_EVERY_DAY;
    }
    int32_t mask = 0;
    PQLIBSZLIST parts = QLIBCSzListAlloc(512);
    if (parts == nullptr || QLIBCStrTok(field, ",", &parts) < 0) {
        QLIBCSzListFree(parts);
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(parts); ++i) {
        AddDays(QLIBCSzListItem(parts, i), &mask);
    }
    QLIBCSzListFree(parts);
    return mask;
}

// Start hour, end hour and interval of "8-20/4" or "8": 0, or -1 logged.
int ParseHours(const char *field, KESTSCHEDULE &s)
{
    if (strchr(field, '-') != nullptr && strchr(field, '/') != nullptr) {
        char rest = '\0';
        if (sscanf(field, "%d-%d/%d%c", &s.startHour, &s.endHour, &s.hourInterval, &rest) != 3) {
            QLIBCLog(LOG_ERR, "%s(%d): hour field format error. : %s", kFunction, __LINE__, field);
            return -1;
        }
    } else if (strlen(field) <= 2 && AllDigits(field)) {
        s.startHour = s.endHour = atoi(field);
        s.hourInterval = 0;
    } else {
        QLIBCLog(LOG_ERR, "%s(%d): hour field format error. : %s", kFunction, __LINE__, field);
        return -1;
    }
    if (static_cast<unsigned>(s.startHour) > 23 || s.endHour < 0 || s.endHour > 23 ||
        s.hourInterval < 0 || s.hourInterval > 23) {
        QLIBCLog(LOG_ERR, "%s(%d): hour field exceeded. : ", kFunction, __LINE__);
        return -1;
    }
    return 0;
}

}  // namespace

int kest::services::ScheduleLineParse(const char *line, KESTSCHEDULE *pSchedule)
{
    KESTSCHEDULE read = *pSchedule;
    char hours[kFieldSize] = "";
    char weekdays[kFieldSize] = "";
    char command[KEST_SCHEDULE_COMMAND_SIZE] = "";
    int hoursEnd = 0;
    int weekdaysEnd = 0;
    // Each field must match for the next to be read: day of month and month
    // are "*", and the command counts only after the user root.
    sscanf(line, "%d\t%19s%n\t*\t*\t%19s%n\troot\t%1023s", &read.minute, hours, &hoursEnd, weekdays,
           &weekdaysEnd, command);
    // A field too long for its room stops the fields after it: told first.
    if (Overflowed(hours, line, hoursEnd)) {
        QLIBCLog(LOG_ERR, "%s(%d): hour field format error. : %s", kFunction, __LINE__, hours);
        return -1;
    }
    if (Overflowed(weekdays, line, weekdaysEnd)) {
        QLIBCLog(LOG_ERR, "%s(%d): wday field format error. : %s", kFunction, __LINE__, weekdays);
        return -1;
    }
    if (hours[0] == '\0' || weekdays[0] == '\0') {
        QLIBCLog(LOG_ERR, "%s(%d): wday or hours field from /etc/crontab is empty ", kFunction,
                 __LINE__);
        return -1;
    }
    read.weekdayMask = WeekdayMask(weekdays);
    if (read.weekdayMask < 0 || ParseHours(hours, read) != 0) {
        return -1;
    }
    read.repeatCount =
        read.hourInterval != 0 ? (read.endHour - read.startHour) / read.hourInterval + 1 : 1;
    if (command[0] != '\0') {
        snprintf(read.szCommand, sizeof read.szCommand, "%s", command);
    }
    *pSchedule = read;
    return 1;
}
