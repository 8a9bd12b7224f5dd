#ifndef KEST_SERVICES_SCHEDULE_H
#define KEST_SERVICES_SCHEDULE_H

// Crontab schedules: one line of the system crontab /etc/crontab per command,
// run as root at a minute of one hour (or of every interval-th hour of a
// range) on chosen weekdays. A command's line is any line whose text holds
// the command. crond learns of a change through SIGHUP; the NoHup variants
// leave that to the caller.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

#define KEST_SCHEDULE_CRONTAB "/etc/crontab"
#define KEST_SCHEDULE_CROND_PID "/var/run/crond.pid"
#define KEST_SCHEDULE_EVERY_DAY 0x7F  // bit 0 Sunday ... bit 6 Saturday
#define KEST_SCHEDULE_COMMAND_SIZE 1024

typedef struct KESTSCHEDULE {
    int32_t weekdayMask;   // at least one of the seven low bits
    int32_t startHour;     // 0-23; the only hour when the interval is 0
    int32_t hourInterval;  // 0-23; 0 runs once a day
    int32_t endHour;       // 0-23, not below the start hour
    int32_t minute;        // 0-59
    int32_t repeatCount;   // runs a day, filled by KESTScheduleGet only
    char szCommand[KEST_SCHEDULE_COMMAND_SIZE];
} KESTSCHEDULE, *PKESTSCHEDULE;

#ifdef __cplusplus
static_assert(sizeof(KESTSCHEDULE) == 24 + KEST_SCHEDULE_COMMAND_SIZE, "six words and the command");
static_assert(offsetof(KESTSCHEDULE, hourInterval) == 8 && offsetof(KESTSCHEDULE, minute) == 16 &&
                  offsetof(KESTSCHEDULE, szCommand) == 24,
              "fields in their stored order");
#endif

QLIB_BEGIN_DECLS

// Reads the first line holding the command: 1 with the record, 0 when there
// is none (QLIB_ERR_NOT_FOUND), -1 when it cannot be read or is not a schedule line.
int KESTScheduleGet(const char *szCommand, PKESTSCHEDULE pSchedule);
// Writes the record's line (append 0: in place of the command's line, or
// added when there is none; append 1: always added at the end). 0 or -1
// (QLIB_ERR_BAD_PARAMETER for a record out of range or a command that is empty or holds a
// line break; the crontab is then untouched).
int KESTScheduleSet(const KESTSCHEDULE *pSchedule, int append);
int KESTScheduleSetNoHup(const KESTSCHEDULE *pSchedule, int append);
// Removes the command's first line; none is no failure. 0 or -1.
int KESTScheduleRemove(const char *szCommand);
int KESTScheduleRemoveNoHup(const char *szCommand);
// Replaces the command's first line by szLine (added when there is none),
// or removes it when szLine is null; then makes the crontab 0644 and, with
// hup 1, signals crond. 0 or -1.
int KESTCrontabUpdate(const char *szCommand, const char *szLine, int hup);

QLIB_END_DECLS

#endif
