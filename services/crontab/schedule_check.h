#ifndef KEST_SERVICES_SCHEDULE_CHECK_H
#define KEST_SERVICES_SCHEDULE_CHECK_H

// The checks a schedule and a crontab line pass before they are written.

#include "kest_schedule.h"

namespace kest::services {

// A command (or line) that can stand on one crontab line and be found again:
// not empty, ended within its field, without CR or LF. An empty pattern would
// match, and so replace or remove, the crontab's first line.
bool CrontabTextIsSafe(const char *szText, size_t cbField);

// Checks a record before it is written, logging as `function`: 1 when it can
// be written, else 0 with QLIB_ERR_BAD_PARAMETER.
bool ScheduleIsValid(const KESTSCHEDULE *pSchedule, const char *function);

}  // namespace kest::services

#endif
