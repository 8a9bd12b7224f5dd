// Migration: the old S.M.A.R.T. test list becomes tasks of the schedule backend.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_replace.h"
#include "kest_disk.h"
#include "kest_ebox.h"
#include "kest_schedule.h"
#include "kestsched.h"
#include "line_reader.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "smart_test_line.h"
#include "task_store.h"

namespace {

constexpr const char *kTestList = "/usr/kest/etc/smarttasks.info";
constexpr const char *kSmartTest = "/usr/kest/bin/kest_smart_test";
constexpr const char *kOldCommand = "/usr/kest/bin/smartctl";
// More old test lines than any crontab holds: a line that keeps coming back
// ends the removal.
constexpr int kMaxOldLines = 100;

// The lines of the list, each without its line end. False when it cannot be
// read.
bool ListRead(FILE *in, std::vector<std::string> *lines)
{
    kest::base::LineReader reader(in);
    for (std::string_view line; reader.Next(&line);) {
        lines->emplace_back(line);
    }
    // The loop ends the same way at the end of the file and on a read error; ferror tells the two
    // apart, so a half-read list is not taken for a whole one.
    return ferror(in) == 0;
}

// Builds the display name from the kind of disk: an internal disk with index 3 gives "Test on disk
// 3". An EUNIT disk whose unit name cannot be fetched falls through to the last branch, which uses
// the raw name, as in "Test on sdb".
std::string TaskName(const kest::migration::SmartTestLine &test)
{
    KEST_DISK_PATH path;
    // The parse result is not checked here, since ListMove has already parsed the same name with
    // success; the zeroing keeps the fields defined.
    memset(&path, 0, sizeof path);
    KESTDiskPathParse(test.szDisk, &path);
    char name[128];
    char unit[64] = "";
    const std::string device = std::string("/dev/") + test.szDisk;
    if (path.diskType == KEST_DISK_TYPE_EUNIT &&
        KESTEBoxUnitNameGetByDisk(device.c_str(), unit, sizeof unit) >= 0) {
        snprintf(name, sizeof name, "Test on %s disk %d", unit, static_cast<int>(path.diskIndex));
    } else if (path.diskType == KEST_DISK_TYPE_ESATA) {
        snprintf(name, sizeof name, "Test on eSata");
    } else if (path.diskType == KEST_DISK_TYPE_INTERNAL) {
        snprintf(name, sizeof name, "Test on disk %d", static_cast<int>(path.diskIndex));
    } else {
        snprintf(name, sizeof name, "Test on %s", test.szDisk);
    }
    return name;
}

void TaskFill(KEST_SCHED_TASK *t, const kest::migration::SmartTestLine &test)
{
    // A type other than "quick" gets the extended text, while the command and the arguments carry
    // the type as it was read.
    const bool quick = strcmp(test.szType, "quick") == 0;
    const char *action =
        quick ? "\"#smart:smart_desc_quick_sel#\"" : "\"#smart:smart_desc_extend_sel#\"";
    char week[KEST_SCHED_WEEK_SIZE] = "";
    for (int day = 0; day < 7; ++day) {
        // Bit 0 of the mask is the first character: mask 0x05 gives "1010000". The zeroed buffer
        // supplies the terminator, so it needs room for at least eight characters.
        week[day] = (test.weekdayMask & (1u << day)) != 0 ? '1' : '0';
    }
    // The fields are checked: the disk and type letters and digits only,
    // nothing the shell or JSON reads.
    char command[128];
    snprintf(command, sizeof command, "%s --type=%s --disk=sel %s", kSmartTest, test.szType,
             test.szDisk);
    char args[128];
    // The same disk and type as in the command, so a change to one string needs the other changed
    // too.
    snprintf(args, sizeof args,
             "{\"selected_disks\":\"%s\",\"test_range\":\"sel\",\"test_style\":\"%s\"}",
             test.szDisk, test.szType);
    if (test.weekdayMask == KEST_SCHEDULE_EVERY_DAY) {
        KESTSchedTaskSetTypeDaily(t);
    } else {
        KESTSchedTaskSetTypeWeekly(t);
    }
    KESTSchedTaskSetName(t, TaskName(test).c_str());
    KESTSchedTaskSetEnabled(t, 1);
    KESTSchedTaskSetOwner(t, 0);
    KESTSchedTaskSetWeek(t, week);
    KESTSchedTaskSetRunHour(t, test.hour);
    KESTSchedTaskSetRunMin(t, test.minute);
    KESTSchedTaskSetRepeatHour(t, 0);
    KESTSchedTaskSetLastWorkHour(t, test.hour);
    KESTSchedTaskSetSimpleEditForm(t, 0);
    KESTSchedTaskSetCanEditName(t, 1);
    KESTSchedTaskSetCanEditOwner(t, 0);
    KESTSchedTaskSetCanRunAppSameTime(t, 1);
    KESTSchedTaskSetCanRunFromUI(t, 1);
    KESTSchedTaskSetListable(t, 1);
    KESTSchedTaskSetApp(t, "KEST.QDW.TaskScheduler.SMART");
    KESTSchedTaskSetAppName(t, "#smart:smart_toolbar_smart_test#");
    KESTSchedTaskSetAppArgs(t, args);
    KESTSchedTaskSetAction(t, action);
    KESTSchedTaskSetCmd(t, command);
}

// Lines that became tasks or were dropped leave the list; the others stay
// for a later walk. -1 when a task was not stored.
int ListMove(const std::vector<std::string> &lines, std::vector<std::string> *kept)
{
    kest::base::OwnedPtr<KEST_SCHED_TASK, KESTSchedTaskFree> task(KESTSchedTaskAlloc());
    if (task == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to new task. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        *kept = lines;
        return -1;
    }
    int result = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        kest::migration::SmartTestLine test;
        KEST_DISK_PATH disk;
        if (!kest::migration::SmartTestLineParse(lines[i].c_str(), &test) ||
            KESTDiskPathParse(test.szDisk, &disk) != 0) {
            // Blank lines are dropped without a log entry; "\r" counts as blank, so the empty
            // lines of a CRLF file pass quietly too.
            if (lines[i].find_first_not_of(" \t\r") != std::string::npos) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Test line %u of %s dropped: not a test",
                              static_cast<unsigned>(i + 1), kTestList);
            }
            continue;
        }
        // Loading the new-task id puts the defaults back into the one shared task object, so
        // values from the previous line do not carry over.
        if (KESTSchedTaskLoad(KEST_SCHED_ID_NEW, task.get()) != 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Load default task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            kept->insert(kept->end(), lines.begin() + static_cast<long>(i), lines.end());
            return -1;
        }
        TaskFill(task.get(), test);
        if (!kest::migration::NewTaskStored(task.get())) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Save task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            // A failed store keeps just this line, and the loop goes on to the next one.
            kept->push_back(lines[i]);
            result = -1;
        }
    }
    return result;
}

// The list with the lines that stay, or gone with the old crontab lines
// once every line left it. False when it could not be rewritten.
bool ListFinish(const std::vector<std::string> &kept, const struct stat &st)
{
    // The old crontab lines go only when no test is left waiting in the list; until then they stay
    // beside the kept lines.
    if (kept.empty()) {
        for (int pass = 0; pass < kMaxOldLines; ++pass) {
            KESTSCHEDULE schedule;
            memset(&schedule, 0, sizeof schedule);
            // The loop ends when no old line is found or a removal fails. Neither changes the
            // result, which rests on the unlink alone.
            if (KESTScheduleGet(kOldCommand, &schedule) != 1 ||
                KESTScheduleRemoveNoHup(kOldCommand) != 0) {
                break;
            }
        }
        return unlink(kTestList) == 0 || errno == ENOENT;
    }
    kest::core::ReplaceOptions options;
    options.like = &st;
    kest::core::Replacement list;
    if (!list.Begin(kTestList, options) || list.Out() == nullptr) {
        return false;
    }
    for (const std::string &line : kept) {
        fprintf(list.Out(), "%s\n", line.c_str());
    }
    return list.Commit() == kest::core::ReplaceStep::kDone;
}

}  // namespace

int UpdateSmartTasks(void)
{
    FILE *in = fopen(kTestList, "re");
    // No list means nothing to move, which is also the state after a complete move, since
    // ListFinish unlinks it.
    if (in == nullptr) {
        return 0;
    }
    std::vector<std::string> lines;
    struct stat st;
    // The type check comes before the read, so a list that is not a regular file is refused
    // unread. ListFinish later uses the same st as the model for the rewritten list.
    bool read = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && ListRead(in, &lines);
    fclose(in);
    if (!read) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to read %s (%m)", kTestList);
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to move smarttasks.info to task scheduler");
        return -1;
    }
    std::vector<std::string> kept;
    int result = ListMove(lines, &kept);
    // Runs even after ListMove failed: lines whose tasks were stored must leave the list, or the
    // next walk would make the same tasks again.
    if (!ListFinish(kept, st)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to rewrite %s (%m)", kTestList);
        result = -1;
    }
    if (result != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to move smarttasks.info to task scheduler");
    }
    return result;
}
