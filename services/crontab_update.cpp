/*
 * Keeps one crontab line per command: it replaces the line a lookup finds, adds one where there is
 * none, or removes it when the caller passes no line. Both texts are checked before the file is
 * touched. Only after a successful edit is the file's mode set again and CrondHup called, if the
 * caller asked for it.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "kest_schedule.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "schedule_internal.h"

namespace {

// The room the command's line is looked up in: a longer matching line is a
// failure rather than a line half replaced.
constexpr int kFoundLineSize = 128;

constexpr const char *kFunction = "KESTCrontabUpdate";

// The lookup has three outcomes: negative is a failure, positive means a line exists and is
// replaced, 0 means none does and the new one is added.
int ReplaceOrAdd(const char *szCommand, const char *szLine)
{
    char found[kFoundLineSize];
    int result = QLIBCFileGetLine(KEST_SCHEDULE_CRONTAB, szCommand, found, sizeof found, 0);
    if (result < 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", kFunction, __LINE__,
                 QLIBCErrGet());
        return -1;
    }
    if (result > 0) {
        // A result of 0 fails here, since the lookup has just found a line to set; the removal in
        // KESTCrontabUpdate accepts 0.
        if (QLIBCFileSetLine(KEST_SCHEDULE_CRONTAB, szCommand, szLine, 0) <= 0) {
            QLIBCLog(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", kFunction, __LINE__,
                     QLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (QLIBCFileAddLine(KEST_SCHEDULE_CRONTAB, nullptr, szLine, QLIB_FILE_INSERT_AFTER) <= 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", kFunction, __LINE__,
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

int KESTCrontabUpdate(const char *szCommand, const char *szLine, int hup)
{
    using kest::services::CrontabTextIsSafe;
    if (szCommand == nullptr || !CrontabTextIsSafe(szCommand, KEST_SCHEDULE_COMMAND_SIZE) ||
        (szLine != nullptr && !CrontabTextIsSafe(szLine, KEST_SCHEDULE_COMMAND_SIZE))) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (szLine != nullptr) {
        if (ReplaceOrAdd(szCommand, szLine) != 0) {
            return -1;
        }
    } else if (QLIBCFileSetLine(KEST_SCHEDULE_CRONTAB, szCommand, nullptr, 0) < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", QLIBCErrGet());
        return -1;
    }
    chmod(KEST_SCHEDULE_CRONTAB, 0644);
    // Exactly 1 asks for it; another nonzero value does not.
    if (hup == 1) {
        kest::services::CrondHup(__func__);
    }
    return 0;
}
