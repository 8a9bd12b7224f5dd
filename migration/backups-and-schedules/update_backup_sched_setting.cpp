/*
 * Brings the scheduler tasks of one backup config file to the current command line. Each section's
 * recorded id leads to a task, whose command and two run-at-the-same-time flags are compared with
 * the wanted values and saved only when one differs. Sections without a usable id are passed over,
 * and only a task record that cannot be allocated stops the walk.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "backup_kinds.h"
#include "kest_schedule.h"
#include "kestsched.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szlist.h"

namespace {

// The task id a section records: a decimal above 0, else 0.
int32_t ScheduleId(const char *szFile, const char *szSection)
{
    char text[32];
    if (QLIBCFileGetSectionValue(szFile, szSection, "schedule_id", text, sizeof text) != 0) {
        return 0;
    }
    // strtol reports overflow through errno and does not clear it on success, so an older error
    // would otherwise reject a good id.
    errno = 0;
    char *end = nullptr;
    long id = strtol(text, &end, 10);
    // "12x" is refused because the parse stops at the x. Where long has 64 bits, 4294967297 parses
    // without error, and the cast below would make it 1 but for the INT32_MAX test.
    if (errno != 0 || end == text || *end != '\0' || id <= 0 || id > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(id);
}

// 0, 1 when the task could not be loaded (logged), -1 when no record could
// be had.
int CommandSet(const char *szFile, const char *szSection, const char *szTool, const char *szFormat,
               int32_t id)
{
    char command[KEST_SCHEDULE_COMMAND_SIZE];
    // A section whose command cannot be built is skipped without a log line, and its task stays as
    // it is.
    if (!kest::migration::BackupNameFitsCommand(szSection) ||
        !kest::migration::BackupCommand(szFormat, szTool, szSection, command, sizeof command)) {
        return 0;
    }
    KEST_SCHED_TASK *task = KESTSchedTaskAlloc();
    if (task == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to malloc task");
        return -1;
    }
    // A stale id (its task deleted) leaves the other sections to go on.
    if (KESTSchedTaskLoad(id, task) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to load schedule. [%s] of %s, id %ld", szSection,
                      szFile, static_cast<long>(id));
        KESTSchedTaskFree(task);
        return 1;
    }
    // These starting values differ from the wanted ones, so a getter that fills nothing in leads
    // to a rewrite, not to a skip.
    char current[KEST_SCHED_CMD_SIZE] = "";
    int app = 0;
    int same = 0;
    KESTSchedTaskGetCmd(current, sizeof current, task);
    KESTSchedTaskGetCanRunAppSameTime(&app, task);
    KESTSchedTaskGetCanRunTaskSameTime(&same, task);
    if (strcmp(current, command) == 0 && app == 1 && same == 1) {
        KESTSchedTaskFree(task);
        return 0;  // current already: no rewrite, no signal to crond
    }
    KESTSchedTaskSetCmd(task, command);
    KESTSchedTaskSetCanRunAppSameTime(task, 1);
    KESTSchedTaskSetCanRunTaskSameTime(task, 1);
    // A failed save is only logged: the 0 below lets the remaining sections go on.
    if (KESTSchedTaskSave(task) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Save task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
    KESTSchedTaskFree(task);
    return 0;
}

}  // namespace

int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szFormat)
{
    if (szFile == nullptr || szTool == nullptr || szFormat == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST sections = QLIBCSzListAlloc(1024);
    if (sections == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory.");
        return -1;
    }
    int result = 0;
    // A missing file counts as no sections and so as success.
    int count = QLIBCFileExist(szFile) == 1 ? QLIBCFileEnumSection(szFile, &sections) : 0;
    for (int i = 0; i < count && result == 0; ++i) {
        const char *section = QLIBCSzListItem(sections, i);
        int32_t id = ScheduleId(szFile, section);
        if (id > 0 && CommandSet(szFile, section, szTool, szFormat, id) < 0) {
            result = -1;
        }
    }
    QLIBCSzListFree(sections);
    return result;
}
