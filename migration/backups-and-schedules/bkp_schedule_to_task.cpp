/*
 * Moves the crontab line of one backup into a task of the scheduler and records the task's id in
 * the backup's own section. BkpScheduleToTask vets the arguments and the name, and ScheduleMove
 * reads the line, removes it, stores the task and hands back the id. The key schedule_id is
 * written only after that and marks the section as done: a call that finds it changes nothing. A
 * backup without a schedule is marked too, with -1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "backup_kinds.h"
#include "kest_schedule.h"
#include "kestsched.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "task_store.h"

namespace {

constexpr const char *kSectionFormat = "\t%s=\"%s\"\n";

// TaskFill indexes the table below by task type without a check of its own; BkpScheduleToTask
// refuses types outside 0 to 4.
struct TaskKind {
    const char *app;
    const char *action;
};

// By task type: local, network, S3, local LUN, network LUN.
constexpr TaskKind kTaskKinds[] = {
    {"KEST.QDW.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
    {"KEST.QDW.BackupApp.NetBackup", "#netbackup:netbkp_subject#"},
    {"KEST.QDW.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#"},
    {"KEST.QDW.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
    {"KEST.QDW.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};

void TaskFill(KEST_SCHED_TASK *t, const char *szCommand, const char *szSection, int type,
              const KESTSCHEDULE &schedule)
{
    char week[KEST_SCHED_WEEK_SIZE] = "";
    // Bit 0 of the mask becomes the first character: a mask of 0x22 (bits 1 and 5) gives
    // "0100010". The rest of the array is zero and ends the string.
    for (int day = 0; day < 7; ++day) {
        week[day] = (schedule.weekdayMask & (1 << day)) != 0 ? '1' : '0';
    }
    KESTSchedTaskSetId(t, KEST_SCHED_ID_NEW);
    KESTSchedTaskSetCmd(t, szCommand);
    KESTSchedTaskSetEnabled(t, 1);
    KESTSchedTaskSetName(t, szSection);
    KESTSchedTaskSetAppName(t, "#backup:app_name#");
    KESTSchedTaskSetApp(t, kTaskKinds[type].app);
    KESTSchedTaskSetAction(t, kTaskKinds[type].action);
    KESTSchedTaskSetWeek(t, week);
    KESTSchedTaskSetTypeWeekly(t);
    KESTSchedTaskSetRunHour(t, static_cast<uint32_t>(schedule.startHour));
    KESTSchedTaskSetRunMin(t, static_cast<uint32_t>(schedule.minute));
    // With an end hour or an interval of 0 the setter is not called, and the task keeps what its
    // allocation gave it.
    if (schedule.endHour > 0) {
        KESTSchedTaskSetLastWorkHour(t, static_cast<uint32_t>(schedule.endHour));
    }
    if (schedule.hourInterval > 0) {
        KESTSchedTaskSetRepeatHour(t, static_cast<uint32_t>(schedule.hourInterval));
    }
    KESTSchedTaskSetCanRunAppSameTime(t, 1);
    KESTSchedTaskSetCanRunTaskSameTime(t, 1);
    KESTSchedTaskSetCanRunFromUI(t, 0);
    KESTSchedTaskSetOwner(t, 0);
    KESTSchedTaskSetCanEditName(t, 0);
    KESTSchedTaskSetCanEditOwner(t, 0);
}

// The task of the crontab schedule of the command: its id, or -1 when the
// command has no schedule. False when the task could not be made (logged).
bool ScheduleMove(const char *szCommand, const char *szSection, int type, long *pId)
{
    *pId = -1;
    KESTSCHEDULE schedule;
    memset(&schedule, 0, sizeof schedule);
    int found = KESTScheduleGet(szCommand, &schedule);
    // errno is read only after access has failed, so it speaks of the crontab itself. Any error
    // but ENOENT leaves found negative.
    if (found < 0 && access(KEST_SCHEDULE_CRONTAB, F_OK) != 0 && errno == ENOENT) {
        found = 0;  // no crontab: no schedule
    }
    if (found < 0) {
        // Not "no schedule": recording -1 would lose the line for good.
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to read the schedule of [%s]: left for a later walk",
                      szSection);
        return false;
    }
    if (found == 0) {
        // The id is still -1 here, and the caller records it as such.
        return true;
    }
    // Allocated before the line is removed, so a failure here leaves the crontab as it was.
    kest::base::OwnedPtr<KEST_SCHED_TASK, KESTSchedTaskFree> task(KESTSchedTaskAlloc());
    if (task == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to new task. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    TaskFill(task.get(), szCommand, szSection, type, schedule);
    // The line goes first, unannounced: the save tells crond of both
    // changes at once, so that it never sees the line and the task together
    // (which would run the backup twice). A save that fails puts it back.
    if (KESTScheduleRemoveNoHup(szCommand) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove the schedule of [%s]. " QLIB_ERR_FMT,
                      szSection, QLIB_ERR_ARGS);
        return false;
    }
    if (!kest::migration::NewTaskStored(task.get())) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Save task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        // The record was read before the removal and still holds the times; the command is copied
        // in so that the restored line runs the same one.
        snprintf(schedule.szCommand, sizeof schedule.szCommand, "%s", szCommand);
        if (KESTScheduleSetNoHup(&schedule, 1) != 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to put back the schedule of [%s]. " QLIB_ERR_FMT,
                          szSection, QLIB_ERR_ARGS);
        }
        // False even when the line was put back: the caller then writes no schedule_id, and a
        // later call tries again.
        return false;
    }
    // The task was filled with KEST_SCHED_ID_NEW, so its id has to be read back after the save.
    int32_t id = KEST_SCHED_ID_NEW;
    if (KESTSchedTaskGetId(&id, task.get()) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Get schedule id failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    *pId = id;
    return true;
}

}  // namespace

// Returns 0 when the schedule was moved, had been moved before or did not exist, and -1 when an
// argument or the name is refused, the move fails or the id cannot be recorded.
int BkpScheduleToTask(const char *szCommand, const char *szFile, const char *szSection, int type)
{
    if (szCommand == nullptr || szFile == nullptr || szSection == nullptr || type < 0 ||
        type > kest::migration::kNetLunTaskType) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Moved already: a second move would find no line and lose the task.
    char present[32];
    // Only the presence of the key counts, not its value: a recorded -1 ends the call as well.
    if (QLIBCFileGetSectionValue(szFile, szSection, "schedule_id", present, sizeof present) == 0) {
        return 0;
    }
    // Checked before anything is moved, so a refused name leaves both the crontab line and the
    // section untouched.
    if (!kest::migration::BackupNameFitsCommand(szSection)) {
        return -1;
    }
    long id = -1;
    if (!ScheduleMove(szCommand, szSection, type, &id)) {
        return -1;
    }
    const std::string value = std::to_string(id);
    if (QLIBCFileSetSectionValue(szFile, szSection, "schedule_id", value.c_str(), kSectionFormat) !=
        0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d QLIBCFileSetSectionValue() failed!! task=[%s], kesterr=[0x%04X]",
                      szSection, QLIBCErrGet());
        return -1;
    }
    // Only the LUN kinds get a dest_type: "0" for type 3 and "1" for type 4. Types 0 to 2 leave
    // the pointer null, and nothing is written.
    const char *destType = type == kest::migration::kLunBackup.taskType ? "0"
                           : type == kest::migration::kNetLunTaskType   ? "1"
                                                                        : nullptr;
    if (destType != nullptr &&
        QLIBCFileSetSectionValue(szFile, szSection, "dest_type", destType, kSectionFormat) != 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d QLIBCFileSetSectionValue() failed!! task=[%s], kesterr=[0x%04X]",
                      szSection, QLIBCErrGet());
    }
    return 0;
}
