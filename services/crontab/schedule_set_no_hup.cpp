/*
 * Writes a schedule as a crontab line without signalling crond. The record is checked first, then
 * its hours and weekday mask become cron fields of one line. That line is either appended or put
 * in place of the command's present one.
 */
#include <cstdio>
#include <string>
#include <syslog.h>

#include "kest_schedule.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "schedule_check.h"

namespace {

// Hours 8 to 20 with interval 4 give "8-20/4". With interval 0 or equal hours only the start is
// written, so 8 to 20 with interval 0 gives "8".
std::string HourField(const KESTSCHEDULE &s)
{
    if (s.hourInterval != 0 && s.startHour != s.endHour) {
        return std::to_string(s.startHour) + "-" + std::to_string(s.endHour) + "/" +
               std::to_string(s.hourInterval);
    }
    return std::to_string(s.startHour);
}

// Bit 0 is Sunday, so a mask of 0x3E gives "1,2,3,4,5". Bits outside the week are ignored.
std::string WeekdayField(int32_t mask)
{
    if ((mask & KEST_SCHEDULE_EVERY_DAY) == KEST_SCHEDULE_EVERY_DAY) {
        return "*";
    }
    std::string field;
    for (int day = 0; day <= 6; ++day) {
        if (mask & (1 << day)) {
            field += (field.empty() ? "" : ",") + std::to_string(day);
        }
    }
    return field;
}

}  // namespace

int KESTScheduleSetNoHup(const KESTSCHEDULE *pSchedule, int append)
{
    if (!kest::services::ScheduleIsValid(pSchedule, __func__)) {
        return -1;
    }
    char line[KEST_SCHEDULE_COMMAND_SIZE];
    int length = snprintf(line, sizeof line, "%d\t%s\t*\t*\t%s\troot\t%s", pSchedule->minute,
                          HourField(*pSchedule).c_str(),
                          WeekdayField(pSchedule->weekdayMask).c_str(), pSchedule->szCommand);
    // snprintf returns the length the full text needs, so a value of the buffer's size or more
    // means a cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        // A cut line would run a cut command.
        QLIBCLog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%s", __func__, __LINE__,
                 pSchedule->startHour, pSchedule->minute, pSchedule->hourInterval,
                 pSchedule->endHour, pSchedule->szCommand);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Appending does not look for the command first, so it can end up on two lines.
    if (append) {
        if (QLIBCFileAddLine(KEST_SCHEDULE_CRONTAB, nullptr, line, QLIB_FILE_INSERT_AFTER) < 1) {
            QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", QLIBCErrGet());
            return -1;
        }
        return 0;
    }
    // The command is the pattern that finds the old line, so a changed command does not replace
    // the line of the former one.
    if (KESTCrontabUpdate(pSchedule->szCommand, line, 0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to set the schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
