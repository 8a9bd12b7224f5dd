/*
 * Decides whether a text or a whole schedule may go into the crontab. The schedule check tests the
 * time fields first and then passes the command to the text check.
 */
#include <cstring>
#include <syslog.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "schedule_check.h"

namespace kest::services {

bool CrontabTextIsSafe(const char *szText, size_t cbField)
{
    size_t length = strnlen(szText, cbField);
    // A length equal to cbField means no closing zero was found, so this is tested before strpbrk,
    // which reads up to that zero.
    return length > 0 && length < cbField && strpbrk(szText, "\r\n") == nullptr;
}

bool ScheduleIsValid(const KESTSCHEDULE *pSchedule, const char *function)
{
    if (pSchedule == nullptr) {
        QLIBCLog(LOG_ERR, "%s(%d): PKESTSCHEDULE is NULL", function, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    const KESTSCHEDULE &s = *pSchedule;
    // At least one weekday must be set. Hours cannot wrap past midnight: 20 to 8 is refused.
    bool inRange = (s.weekdayMask & KEST_SCHEDULE_EVERY_DAY) != 0 && s.startHour >= 0 &&
                   s.startHour <= 23 && s.endHour >= 0 && s.endHour <= 23 &&
                   s.startHour <= s.endHour && s.hourInterval >= 0 && s.hourInterval <= 23 &&
                   s.minute >= 0 && s.minute <= 59;
    if (inRange && CrontabTextIsSafe(s.szCommand, sizeof s.szCommand)) {
        return true;
    }
    // The printed length is bounded because the command may be refused for having no closing zero.
    QLIBCLog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%.*s", function, __LINE__,
             s.startHour, s.minute, s.hourInterval, s.endHour,
             static_cast<int>(strnlen(s.szCommand, sizeof s.szCommand)), s.szCommand);
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return false;
}

}  // namespace kest::services
