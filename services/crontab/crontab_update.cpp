/*
 * Changes the crontab line that matches a command: a given line replaces the old one or is added,
 * and a null line removes it. Both texts are checked before the file is touched. Crond is
 * signalled only when hup is 1 and the change succeeded.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "crond_hup.h"
#include "kest_schedule.h"
#include "settings-files/line_replace_or_add.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "schedule_check.h"

int KESTCrontabUpdate(const char *szCommand, const char *szLine, int hup)
{
    using kest::services::CrontabTextIsSafe;
    if (szCommand == nullptr || !CrontabTextIsSafe(szCommand, KEST_SCHEDULE_COMMAND_SIZE) ||
        (szLine != nullptr && !CrontabTextIsSafe(szLine, KEST_SCHEDULE_COMMAND_SIZE))) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (szLine != nullptr) {
        if (kest::services::LineReplaceOrAdd(KEST_SCHEDULE_CRONTAB, szCommand, szLine, __func__,
                                             "crontab") != 0) {
            return -1;
        }
    } else if (QLIBCFileSetLine(KEST_SCHEDULE_CRONTAB, szCommand, nullptr, 0) < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", QLIBCErrGet());
        return -1;
    }
    // Sets the mode after either change, whatever it was before; a failure here does not fail the
    // update.
    chmod(KEST_SCHEDULE_CRONTAB, 0644);
    if (hup == 1) {
        kest::services::CrondHup(__func__);
    }
    return 0;
}
