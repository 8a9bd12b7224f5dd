#ifndef KEST_SERVICES_SCHEDULE_INTERNAL_H
#define KEST_SERVICES_SCHEDULE_INTERNAL_H

// What the crontab schedule functions share.

#include "kest_schedule.h"

namespace kest::services {

// A command (or line) that can stand on one crontab line and be found again:
// not empty, ended within its field, without CR or LF. An empty pattern would
// match, and so replace or remove, the crontab's first line.
bool CrontabTextIsSafe(const char *szText, size_t cbField);

// Checks a record before it is written, logging as `function`: 1 when it can
// be written, else 0 with 0x0D00.
bool ScheduleIsValid(const KESTSCHEDULE *pSchedule, const char *function);

// Sends crond SIGHUP through its pid file when it has one; a failure is only
// logged.
void CrondHup(const char *function);

}  // namespace kest::services

#endif
