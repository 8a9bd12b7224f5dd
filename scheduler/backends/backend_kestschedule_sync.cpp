// The crontab lines of the schedule backend: one for each enabled task, in id
// order, after every line that is not the backend's.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <syslog.h>
#include <utility>
#include <vector>

#include "tasks/sched_parm.h"
#include "backend_kestschedule.h"
#include "task_file_sections.h"
#include "file_trust.h"
#include "kest_schedule.h"
#include "line_reader.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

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
    kest::base::LineReader lines(in);
    for (std::string_view line; lines.Next(&line);) {
        if (line.find(KEST_SCHED_TASK_RUNNER) == std::string_view::npos) {
            content->append(line);
            if (lines.Ended()) {
                *content += '\n';
            }
        }
    }
    bool complete = feof(in) != 0 && ferror(in) == 0;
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

// The lines of the enabled tasks, in id order. Each task goes through one
// record in turn: a list of them would hold 35 KB a task only for these
// few fields. 0 or -1 (logged).
int TaskLines(std::string *lines)
{
    kest::scheduler::TaskFileSections file;
    std::unique_ptr<QLIBSZHASH, void (*)(QLIBSZHASH *)> hash(QLIBCSzHashAlloc(1024),
                                                             QLIBCSzHashFree);
    std::unique_ptr<KEST_SCHED_TASK, void (*)(void *)> task(
        static_cast<KEST_SCHED_TASK *>(malloc(sizeof(KEST_SCHED_TASK))), free);
    if (hash == nullptr || task == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    if (hash == nullptr || task == nullptr || kest::scheduler::WorkingCopyRead(&file) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get task list failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    std::vector<std::pair<int32_t, std::string>> byId;
    for (const std::string &header : file.Names()) {
        int32_t id = 0;
        if (!kest::scheduler::TaskSectionId(header, &id)) {
            continue;
        }
        QLIBSZHASH *pairs = hash.release();
        memset(task.get(), 0, sizeof(KEST_SCHED_TASK));
        bool listed = kest::scheduler::TaskSectionConvert(file, header, id, &pairs, task.get());
        hash.reset(pairs);
        if (listed && task->state == KEST_SCHED_STATE_ENABLED) {
            byId.emplace_back(id, TaskLine(task.get()));
        }
    }
    // A repeated header gives the same task each time: the same line.
    std::stable_sort(byId.begin(), byId.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &line : byId) {
        *lines += line.second;
    }
    return 0;
}

// Signals crond to read the crontab again, when it runs. No program is
// started for it: the pid comes from crond's own file.
void CrondHup()
{
    if (!QLIBCFileExist(KEST_SCHEDULE_CROND_PID)) {
        return;
    }
    long pid = 0;
    FILE *in = fopen(KEST_SCHEDULE_CROND_PID, "re");
    // Never 0 or below: kill would signal a whole process group.
    bool named = in != nullptr && fscanf(in, "%ld", &pid) == 1 && pid > 0 && pid <= INT_MAX;
    if (in != nullptr) {
        fclose(in);
    }
    if (!named || kill(static_cast<pid_t>(pid), SIGHUP) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to hup crond.");
    }
}

// The task runner is no file of this system's, yet every task line has
// crond start it as root: anything there but a program only root can change
// (root's own file, or root's own link to one, as the boot may lay it) is put
// aside (logged) before the lines name it.
void RunnerGuard()
{
    struct stat st;
    if (lstat(KEST_SCHED_TASK_RUNNER, &st) == 0 &&
        !kest::core::TrustedProgramAt(KEST_SCHED_TASK_RUNNER)) {
        kest::core::PutAside(KEST_SCHED_TASK_RUNNER);
    }
}

int CrontabWrite(const std::string &lines)
{
    std::string content;
    struct stat st;
    bool exists = false;
    if (ForeignLines(&content, &st, &exists) != 0) {
        return -1;
    }
    content += lines;
    return kest::scheduler::FileReplace(KEST_SCHEDULE_CRONTAB, content, exists ? &st : nullptr);
}

}  // namespace

int kestschedule_sync(void)
{
    std::string lines;
    if (TaskLines(&lines) != 0) {
        return -1;
    }
    RunnerGuard();
    if (CrontabWrite(lines) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync task list failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    CrondHup();
    return 0;
}
