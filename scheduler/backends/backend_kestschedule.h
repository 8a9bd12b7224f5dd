#ifndef KEST_SCHEDULER_BACKEND_KESTSCHEDULE_H
#define KEST_SCHEDULER_BACKEND_KESTSCHEDULE_H

// The schedule backend ("kestschedule", id -2): tasks whose command crond
// runs. Each task is one section of the task files, headed by its id; after
// every change the crontab lines of the enabled tasks are written anew and
// crond is signalled. Every crontab line that holds the task runner's path
// is this backend's.

#include <string>
#include <sys/stat.h>

#include "kestschedbackend.h"
#include "shared_names.h"

#define KEST_SCHED_TASKS_PERSISTENT "/usr/kest/etc/scheduled_tasks"

int kestschedule_init(const char *szName, KEST_SCHED_BACKEND *pBackend);

int kestschedule_list(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK_FILTER filter);
int kestschedule_get_by_id(int32_t id, KEST_SCHED_TASK *pTask);
int kestschedule_get_default(KEST_SCHED_TASK *pTask);
int kestschedule_create(KEST_SCHED_TASK *pTask);
int kestschedule_edit(KEST_SCHED_TASK *pTask);
int kestschedule_delete(int32_t id);
int kestschedule_run(KEST_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
int kestschedule_sync(void);

// The smallest id that no numeric section header holds (readable or not),
// into *pID. 0 or -1.
int kestschedule_next_id(int32_t *pID);
// Writes the task as the section of the id, or removes that section (pTask
// null), in both task files. 1 done, 0 nothing to remove, -1.
int kestschedule_section_save(int32_t id, const KEST_SCHED_TASK *pTask);
int kestschedule_id_compare(const void *a, const void *b);

namespace kest::scheduler {

// The id a section header names: a canonical decimal from 1 up.
bool SectionId(const char *szName, int32_t *pId);

// Whether crond can run the task's schedule: hours 0-23, minutes 0-59, and
// the start day and month its type uses in range. Logs a refusal.
bool ScheduleIsValid(const KEST_SCHED_TASK *pTask);

class TaskFileSections;

// The working copy, made ready, into *pFile: 1, 0 when there is none, or -1.
int WorkingCopyRead(TaskFileSections *pFile);
// The id of a task's section header; false (logged) for a header that
// names no task.
bool TaskSectionId(const std::string &header, int32_t *pId);
// The task of a section, as it is listed, into the zeroed *pTask (ppHash
// is the caller's scratch): false (logged) for a section that lists none.
bool TaskSectionConvert(const TaskFileSections &file, const std::string &header, int32_t id,
                        QLIBSZHASH **ppHash, KEST_SCHED_TASK *pTask);

// The working copy's content into *pContent, read once through the
// descriptor that found it root's own with one name, and its mode into
// *pMode: 1, 0 when there is none, or -1. Where root's own copy is not there
// (missing, or something else at its name), the persistent copy is put in
// its place (what stood there put aside, logged) and its content read
// instead.
int WorkingCopyLoad(std::string *pContent, mode_t *pMode);

// Replaces the file at path (a link there itself, never what it points to)
// by one holding content: written beside it, synced, then renamed over it.
// The new file takes the owner and mode of *pKeep, or mode 0644 without one.
// 0, or -1 (QLIB_ERR_OPEN_FAILED the new file, QLIB_ERR_WRITE_FAILED writing,
// QLIB_ERR_RENAME_FAILED the rename).
int FileReplace(const char *path, const std::string &content, const struct stat *pKeep);

}  // namespace kest::scheduler

#endif
