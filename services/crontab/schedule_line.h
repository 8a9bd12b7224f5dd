#ifndef KEST_SERVICES_SCHEDULE_LINE_H
#define KEST_SERVICES_SCHEDULE_LINE_H

#include "kest_schedule.h"

namespace kest::services {

// A schedule's crontab line ("<minute>\t<hours>\t*\t*\t<weekdays>\troot\t
// <command>") over the record: 1, or -1 (logged as KESTScheduleGet's) when
// its hours or weekdays do not read; the record is written only for 1. A
// command after another user leaves the record's own.
int ScheduleLineParse(const char *line, KESTSCHEDULE *pSchedule);

}  // namespace kest::services

#endif
