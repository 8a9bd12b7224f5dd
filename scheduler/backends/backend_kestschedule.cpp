// The schedule backend's task operations: read, create, edit, delete and run a task.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

#include "tasks/sched_list.h"
#include "tasks/sched_parm.h"
#include "tasks/sched_run.h"
#include "backend_kestschedule.h"
#include "task_file_sections.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "sz_owners.h"

namespace {

constexpr int kHashSize = 1024;

// Zeroed records for the tasks of one list. The list runs from the last
// section to the first, and its caller frees it from the head: were the
// head the newest record, at the heap's top, every free would hand the top
// back to the system on its own. So all come first, and the last section
// takes the oldest.
class TaskRecords {
public:
    TaskRecords() = default;
    TaskRecords(const TaskRecords &) = delete;
    TaskRecords &operator=(const TaskRecords &) = delete;
    ~TaskRecords()
    {
        for (KEST_SCHED_TASK *task : records_) {
            free(task);
        }
    }

    // One for each header that names a task. False when one could not be
    // had (logged, QLIB_ERR_OUT_OF_MEMORY).
    bool Allocate(const std::vector<std::string> &headers)
    {
        std::vector<const std::string *> tasks;
        for (const std::string &header : headers) {
            int32_t id = 0;
            if (kest::scheduler::SectionId(header.c_str(), &id)) {
                tasks.push_back(&header);
            }
        }
        records_.reserve(tasks.size());
        for (size_t i = tasks.size(); i-- > 0;) {
            auto *task = static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK)));
            if (task == nullptr) {
                QLIB_LOG(LOG_ERR, "%s:%d malloc KEST_SCHED_TASK failed. key:[%s]",
                         tasks[i]->c_str());
                QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
                return false;
            }
            records_.push_back(task);
        }
        return true;
    }

    // The next header's record, the caller's from now on.
    KEST_SCHED_TASK *Take()
    {
        KEST_SCHED_TASK *task = records_.back();
        records_.pop_back();
        return task;
    }

private:
    std::vector<KEST_SCHED_TASK *> records_;
};

// The section headers of the working copy into *names: their number, 0
// when there is no working copy, or -1.
int SectionNames(std::vector<std::string> *names)
{
    kest::scheduler::TaskFileSections file;
    int read = kest::scheduler::WorkingCopyRead(&file);
    if (read <= 0) {
        return read;
    }
    *names = file.Names();
    return static_cast<int>(names->size());
}

// Task `id` from its section's pairs (count of them, or -1 when they could
// not be read) into pTask. 1, 0 for an absent (or empty) section, -1 when it
// cannot be read or converted (logged).
int SectionConvert(const char *name, int pairs, const QLIBSZHASH *hash, int32_t id,
                   KEST_SCHED_TASK *pTask)
{
    if (pairs < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get section [%s] from [%s] failed. " QLIB_ERR_FMT, name,
                 KEST_SCHED_TASKS_WORKING, QLIB_ERR_ARGS);
        return -1;
    }
    if (pairs == 0) {
        return 0;
    }
    if (KESTSchedTaskConvertFromHash(pTask, hash) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Init task from hash failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The header names the task; an id key that says otherwise is stale.
    pTask->id = id;
    pTask->backend = KEST_SCHED_BACKEND_SCHEDULE;
    return 1;
}

// Stores the task under the id, or removes the id's section (pTask null),
// and writes the crontab anew when something changed. The save's result
// (1 done, 0 nothing to remove), or -1 (logged).
int SaveAndSync(int32_t id, const KEST_SCHED_TASK *pTask)
{
    int saved = kestschedule_section_save(id, pTask);
    if (saved < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d set task failed. [%ld] " QLIB_ERR_FMT, static_cast<long>(id),
                 QLIB_ERR_ARGS);
        return -1;
    }
    if (saved > 0 && kestschedule_sync() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync crontab failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return saved;
}

}  // namespace

namespace kest::scheduler {

bool SectionId(const char *szName, int32_t *pId)
{
    if (szName[0] < '1' || szName[0] > '9' || strlen(szName) > 10) {
        return false;
    }
    long long value = 0;
    for (const char *p = szName; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    *pId = static_cast<int32_t>(value);
    return true;
}

bool ScheduleIsValid(const KEST_SCHED_TASK *t)
{
    bool dayUsed = t->type == KEST_SCHED_TYPE_ONCE || t->type == KEST_SCHED_TYPE_MONTHLY ||
                   t->type == KEST_SCHED_TYPE_YEARLY;
    bool monthUsed = t->type == KEST_SCHED_TYPE_ONCE || t->type == KEST_SCHED_TYPE_YEARLY;
    if (t->runHour <= 23 && t->repeatHour <= 23 && t->lastWorkHour <= 23 && t->runMin <= 59 &&
        (!dayUsed || (t->startDay >= 1 && t->startDay <= 31)) &&
        (!monthUsed || (t->startMonth >= 1 && t->startMonth <= 12))) {
        return true;
    }
    QLIB_LOG(LOG_ERR,
             "%s:%d Bad schedule of task [%ld]: run %u:%u, repeat %u, last work hour %u, "
             "start %u/%u/%u, type %ld",
             static_cast<long>(t->id), t->runHour, t->runMin, t->repeatHour, t->lastWorkHour,
             t->startYear, t->startMonth, t->startDay, static_cast<long>(t->type));
    return false;
}

int WorkingCopyRead(TaskFileSections *pFile)
{
    std::string content;
    mode_t mode = 0;
    int loaded = WorkingCopyLoad(&content, &mode);
    if (loaded <= 0) {
        return loaded;
    }
    return pFile->Parse(std::move(content)) == 0 ? 1 : -1;
}

bool TaskSectionId(const std::string &header, int32_t *pId)
{
    if (SectionId(header.c_str(), pId)) {
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d Section [%s] of [%s] is not a task.", header.c_str(),
             KEST_SCHED_TASKS_WORKING);
    return false;
}

bool TaskSectionConvert(const TaskFileSections &file, const std::string &header, int32_t id,
                        QLIBSZHASH **ppHash, KEST_SCHED_TASK *pTask)
{
    // One damaged section must not hide the others.
    int pairs = file.Section(header, ppHash);
    if (SectionConvert(header.c_str(), pairs, *ppHash, id, pTask) != 1) {
        return false;
    }
    if (KESTSchedTaskNextTriggerTimeUpdate(pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to obtain next trigger time. id:[%ld]. " QLIB_ERR_FMT,
                 static_cast<long>(id), QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

}  // namespace kest::scheduler

int kestschedule_init(const char *szName, KEST_SCHED_BACKEND *pBackend)
{
    QLIB_ARG_CHECK(((void *)0) != szName, 0, -1);
    QLIB_ARG_CHECK(NULL != pBackend, 0, -1);
    if (strcmp(szName, "kestschedule") != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d backend name is mismatch for kestschedule!! [%s]", szName);
        return -1;
    }
    pBackend->szName = szName;
    pBackend->sync = kestschedule_sync;
    pBackend->create = kestschedule_create;
    pBackend->edit = kestschedule_edit;
    pBackend->remove = kestschedule_delete;
    pBackend->get_default = kestschedule_get_default;
    pBackend->is_id = nullptr;  // asked about every id
    pBackend->get_by_id = kestschedule_get_by_id;
    pBackend->run = kestschedule_run;
    pBackend->list = kestschedule_list;
    return 0;
}

int kestschedule_list(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK_FILTER filter)
{
    QLIB_ARG_CHECK(((void *)0) != pTaskList, 0, -1);
    kest::scheduler::TaskFileSections file;
    int read = kest::scheduler::WorkingCopyRead(&file);
    if (read <= 0) {
        return read;
    }
    kest::core::SzHashPtr section(QLIBCSzHashAlloc(kHashSize));
    if (section == nullptr) {
        return -1;
    }
    TaskRecords records;
    if (!records.Allocate(file.Names())) {
        return -1;
    }
    KEST_SCHED_TASK *local = nullptr;
    int kept = 0;
    for (const std::string &header : file.Names()) {
        int32_t id = 0;
        if (!kest::scheduler::TaskSectionId(header, &id)) {
            continue;
        }
        KEST_SCHED_TASK *task = records.Take();
        if (!kest::scheduler::TaskSectionConvert(file, header, id, kest::base::Out(section),
                                                 task)) {
            free(task);
            continue;
        }
        kept += kest::scheduler::ListKeep(&local, task, filter) ? 1 : 0;
    }
    kest::scheduler::ListAppend(pTaskList, local);
    return kept;
}

int kestschedule_get_by_id(int32_t id, KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    kest::core::SzHashPtr section(QLIBCSzHashAlloc(kHashSize));
    if (section == nullptr) {
        return -1;
    }
    pTask->backend = KEST_SCHED_BACKEND_SCHEDULE;
    pTask->state = KEST_SCHED_STATE_NOT_EXISTED;
    kest::scheduler::TaskFileSections file;
    const std::string name = std::to_string(id);
    int read = kest::scheduler::WorkingCopyRead(&file);
    if (read < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get section [%s] from [%s] failed. " QLIB_ERR_FMT, name.c_str(),
                 KEST_SCHED_TASKS_WORKING, QLIB_ERR_ARGS);
        return -1;
    }
    if (read == 0) {
        return 0;
    }
    int pairs = file.Section(name, kest::base::Out(section));
    read = SectionConvert(name.c_str(), pairs, section.get(), id, pTask);
    if (read != 1) {
        return read;
    }
    if (KESTSchedTaskNextTriggerTimeUpdate(pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to obtain next trigger time. id:[%ld]. " QLIB_ERR_FMT,
                 static_cast<long>(id), QLIB_ERR_ARGS);
        return -1;
    }
    return 1;
}

int kestschedule_id_compare(const void *a, const void *b)
{
    int32_t x = *static_cast<const int32_t *>(a);
    int32_t y = *static_cast<const int32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int kestschedule_next_id(int32_t *pID)
{
    QLIB_ARG_CHECK(NULL != pID, 0, -1);
    std::vector<std::string> names;
    if (SectionNames(&names) < 0) {
        return -1;
    }
    // Every header counts, also of a section that cannot be read: its id is
    // taken, and a new task must not overwrite what is left of it.
    std::vector<int32_t> ids;
    for (const std::string &name : names) {
        int32_t id = 0;
        if (kest::scheduler::SectionId(name.c_str(), &id)) {
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        *pID = 1;
        return 0;
    }
    qsort(ids.data(), ids.size(), sizeof ids[0], kestschedule_id_compare);
    if (ids.front() >= 2) {
        *pID = 1;
        return 0;
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        if (ids[i + 1] > ids[i] + 1) {
            *pID = ids[i] + 1;
            return 0;
        }
    }
    if (ids.back() == INT32_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d No free task id.");
        QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
        return -1;
    }
    *pID = ids.back() + 1;
    return 0;
}

int kestschedule_get_default(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    int32_t next = 0;
    if (kestschedule_next_id(&next) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get next id failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The id stays -1 until the task is created; the name shows the id it
    // would take now.
    const std::string name = "Task " + std::to_string(next);
    return kest::scheduler::DefaultTaskFill(pTask, {{"id", "-1"},
                                                    {"name", name.c_str()},
                                                    {"run hour", "0"},
                                                    {"run min", "0"},
                                                    {"start year", "0"},
                                                    {"start month", "0"},
                                                    {"start day", "0"},
                                                    {"app", ""},
                                                    {"app name", ""},
                                                    {"action", ""},
                                                    {"cmd", ""},
                                                    {"state", "enabled"},
                                                    {"type", "daily"}});
}

int kestschedule_create(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    if (!kest::scheduler::ScheduleIsValid(pTask)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int32_t id = 0;
    if (kestschedule_next_id(&id) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get next id failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (pTask->szName[0] == '\0') {
        snprintf(pTask->szName, sizeof pTask->szName, "Task %ld", static_cast<long>(id));
    }
    pTask->id = id;
    return SaveAndSync(id, pTask) < 0 ? -1 : 0;
}

int kestschedule_edit(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // Only a task id can head a section that reads back.
    QLIB_ARG_CHECK(0 < pTask->id, pTask->id, -1);
    if (!kest::scheduler::ScheduleIsValid(pTask)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return SaveAndSync(pTask->id, pTask) < 0 ? -1 : 0;
}

int kestschedule_delete(int32_t id)
{
    return SaveAndSync(id, nullptr);
}

int kestschedule_run(KEST_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    QLIB_ARG_CHECK(NULL != pStatusCode, 0, -1);
    QLIB_ARG_CHECK(NULL != szComment, 0, -1);
    QLIB_ARG_CHECK(0 < cbComment, cbComment, -1);
    szComment[0] = '\0';
    // The command is the task's own shell line, run as it was stored.
    *pStatusCode = kest::scheduler::RunLine(pTask->szCmd, szComment, cbComment);
    return 0;
}
