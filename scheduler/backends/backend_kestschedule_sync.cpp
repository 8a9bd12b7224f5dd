// The crontab lines of the schedule backend: one for each enabled task, in id
// order, after every line that is not the backend's.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "sched_parm.h"
#include "backend_kestschedule.h"
#include "kest_schedule.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

// Frees the task list when it goes.
struct TaskList {
    KEST_SCHED_TASK *head = nullptr;
    ~TaskList() { KESTSchedTaskListFree(&head); }
};

// The hour field: the run hour alone, or every repeat from it up to the
// larger of the run and last work hours.
std::string HourField(const KEST_SCHED_TASK *t)
{
    if (t->repeatHour == 0) {
        return std::to_string(t->runHour);
    }
    std::string hours;
    unsigned last = t->lastWorkHour > t->runHour ? t->lastWorkHour : t->runHour;
    for (unsigned h = t->runHour; h <= last; h += t->repeatHour) {
        hours += (hours.empty() ? "" : ",") + std::to_string(h);
    }
    return hours;
}

std::string WeekdayField(const KEST_SCHED_TASK *t)
{
    std::string days;
    for (unsigned d = 0; d < 7; ++d) {
        if (kest::scheduler::WeekHasDay(t, d)) {
            days += (days.empty() ? "" : ",") + std::to_string(d);
        }
    }
    return days;
}

// The task's line, or empty when crond could not run it (logged).
std::string TaskLine(const KEST_SCHED_TASK *t)
{
    if (!kest::scheduler::ScheduleIsValid(t)) {
        return "";
    }
    std::string line = std::to_string(t->runMin) + "\t" + HourField(t) + "\t";
    const std::string day = std::to_string(t->startDay);
    switch (t->type) {
    case KEST_SCHED_TYPE_ONCE:
    case KEST_SCHED_TYPE_YEARLY:
        line += day + "\t" + std::to_string(t->startMonth) + "\t*\t";
        break;
    case KEST_SCHED_TYPE_MONTHLY:
        line += day + "\t*\t*\t";
        break;
    case KEST_SCHED_TYPE_WEEKLY: {
        std::string days = WeekdayField(t);
        if (days.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d Weekly task [%ld] has no run day: no crontab line.",
                     static_cast<long>(t->id));
            return "";
        }
        line += "*\t*\t" + days + "\t";
        break;
    }
    default:
        line += "*\t*\t*\t";
        break;
    }
    return line + "root\t" KEST_SCHED_TASK_RUNNER " --run id=" + std::to_string(t->id) + "\n";
}

// The crontab's lines that are not the backend's, with its owner and mode
// (none for a crontab that is made anew). 0 or -1 with the code set.
int ForeignLines(std::string *content, struct stat *pStat, bool *pExists)
{
    FILE *in = fopen(KEST_SCHEDULE_CRONTAB, "re");
    *pExists = in != nullptr;
    if (in == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (fstat(fileno(in), pStat) != 0) {
        fclose(in);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    if (S_ISDIR(pStat->st_mode)) {
        fclose(in);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, in)) >= 0) {
        std::string text(line, static_cast<size_t>(len));
        if (text.find(KEST_SCHED_TASK_RUNNER) == std::string::npos) {
            *content += text;
        }
    }
    bool complete = feof(in) != 0 && ferror(in) == 0;
    free(line);
    fclose(in);
    if (!complete) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    // A last line without its newline must not run into the first task's.
    if (!content->empty() && content->back() != '\n') {
        *content += '\n';
    }
    return 0;
}

int CrontabWrite(const KEST_SCHED_TASK *tasks)
{
    std::string content;
    struct stat st;
    bool exists = false;
    if (ForeignLines(&content, &st, &exists) != 0) {
        return -1;
    }
    for (const KEST_SCHED_TASK *t = tasks; t != nullptr; t = t->next) {
        if (t->state == KEST_SCHED_STATE_ENABLED) {
            content += TaskLine(t);
        }
    }
    return kest::scheduler::FileReplace(KEST_SCHEDULE_CRONTAB, content, exists ? &st : nullptr);
}

}  // namespace

int kestschedule_sync(void)
{
    TaskList tasks;
    if (kestschedule_list(&tasks.head, nullptr) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get task list failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTSchedTaskListSort(&tasks.head, "id", 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to sort task list. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (CrontabWrite(tasks.head) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync task list failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (QLIBCFileExist(KEST_SCHEDULE_CROND_PID)) {
        // Fixed text: the pid comes from crond's own file.
        if (system("/bin/kill -HUP `/bin/cat " KEST_SCHEDULE_CROND_PID "` > /dev/null 2>&1") != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to hup crond.");
        }
    }
    return 0;
}
