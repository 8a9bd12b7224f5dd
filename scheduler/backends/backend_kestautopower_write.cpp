// The auto-power backend's changes: one entry of the schedule file stored
// or removed, then the whole schedule applied.

#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "backend_kestautopower.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The crontab has no line for an enabled power-off entry without a day.
bool RunsOnNoDay(const KEST_POWER_SCHED &entry, int kind)
{
    // The mask is cut to its seven day bits, so a value of 128 would count as no day. Disabled
    // entries and power-on entries may go without one.
    if (kind == KEST_POWER_SCHED_OFF && entry.enabled == 1 && (entry.mask & 0x7F) == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d An enabled power-off time needs a day.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return true;
    }
    return false;
}

// kestautopower_set, its failure logged.
int SetLogged(int32_t id, const KEST_SCHED_TASK *pTask)
{
    // The result is passed on unchanged; 0, nothing to do, is not logged as a failure.
    int stored = kestautopower_set(id, pTask);
    if (stored < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d set task failed. [%ld] " QLIB_ERR_FMT, static_cast<long>(id),
                 QLIB_ERR_ARGS);
    }
    return stored;
}

}  // namespace

int kestautopower_set(int32_t id, const KEST_SCHED_TASK *pTask)
{
    int kind = 0;
    // Only the kind is needed from the id here, as it selects the list of entries to read and
    // write back.
    if (kestautopower_id_to_psched(id, nullptr, &kind) == 0) {
        return 0;
    }
    // Room for one more than a kind may hold: the write refuses it.
    KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX + 1];
    int n = KESTAutoPowerConfGet(kind, KEST_POWER_SCHED_MAX, entries);
    if (n < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get auto poweron conf failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // Index of the first entry with this id, or -1. Later equal entries are left alone.
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i) {
        int32_t entryId = kestautopower_get_from_psched(&entries[i], kind);
        // An entry that has no id is only logged; it stays in the array and is written back with
        // the rest.
        if (entryId == -1) {
            QLIB_LOG(LOG_ERR, "%s:%d wired id in power schedule [%ld] ",
                     static_cast<long>(entryId));
        } else if (entryId == id) {
            found = i;
        }
    }
    if (pTask != nullptr) {
        KEST_POWER_SCHED entry;
        if (kestautopower_task_to_psched(&entry, pTask) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Convert to autopower schedule failed. ");
            return -1;
        }
        // No such entry yet, so the new one goes at the end: with 2 entries, found becomes 2 and n
        // becomes 3.
        if (found < 0) {
            found = n++;
        }
        // The new content may encode to another id than the one searched for; the entry still
        // keeps its place.
        entries[found] = entry;
    } else if (found < 0) {
        return 0;
    } else {
        // Closes the gap: with n = 5 and found = 1, the 3 entries behind it move down by one. For
        // the last entry the length is 0 and nothing moves.
        memmove(&entries[found], &entries[found + 1],
                sizeof entries[0] * static_cast<size_t>(n - found - 1));
        --n;
    }
    // The whole kind is written back, with n = 0 once its last entry is removed.
    if (KESTAutoPowerConfSet(kind, n, entries) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTAutoPowerConfSet failed. num:[%d] " QLIB_ERR_FMT, n,
                 QLIB_ERR_ARGS);
        return -1;
    }
    return 1;
}

int kestautopower_create(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    KEST_POWER_SCHED entry;
    if (kestautopower_task_to_psched(&entry, pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d convert task from power schedule failed. " QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    int kind;
    // An entry does not record its kind, so the app args must name it; other words are refused
    // before anything is stored.
    if (strcmp(pTask->szAppArgs, "poweron") == 0) {
        kind = KEST_POWER_SCHED_ON;
    } else if (strcmp(pTask->szAppArgs, "poweroff") == 0) {
        kind = KEST_POWER_SCHED_OFF;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d Invalid app args for power [%s]", pTask->szAppArgs);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (RunsOnNoDay(entry, kind)) {
        return -1;
    }
    int32_t id = kestautopower_get_from_psched(&entry, kind);
    if (id == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d wired id in transform [%ld] ", static_cast<long>(id));
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Set before storing, so the task carries the new id even if a later step fails. Creating the
    // same content twice finds the first entry by this id and replaces it instead of adding
    // another.
    pTask->id = id;
    if (pTask->szName[0] == '\0') {
        snprintf(pTask->szName, sizeof pTask->szName, "%s", "Power task");
    }
    if (SetLogged(id, pTask) < 0) {
        return -1;
    }
    // The entry is already in the file by now: a failure here returns -1 but does not take it out
    // again.
    if (kestautopower_sync() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync power hw failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int kestautopower_edit(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    KEST_POWER_SCHED entry;
    int kind = 0;
    // An id of no entry would be stored nowhere: that is no success.
    if (kestautopower_id_to_psched(pTask->id, nullptr, &kind) == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%ld] is no power task.", static_cast<long>(pTask->id));
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    // The kind comes from the old id, not from the app args, so an edit cannot turn a power-on
    // entry into a power-off one.
    if (kestautopower_task_to_psched(&entry, pTask) != 0 || RunsOnNoDay(entry, kind)) {
        QLIB_LOG(LOG_ERR, "%s:%d set task failed. [%ld] " QLIB_ERR_FMT,
                 static_cast<long>(pTask->id), QLIB_ERR_ARGS);
        return -1;
    }
    // The old id finds the entry and the task supplies the new content. Moving 70620730 to 8:00
    // replaces that entry, which from then on encodes as 70620800. If the old entry is gone, the
    // new content is added.
    if (SetLogged(pTask->id, pTask) < 0) {
        return -1;
    }
    if (kestautopower_sync() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync hw autopower failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int kestautopower_delete(int32_t id)
{
    int removed = SetLogged(id, nullptr);
    // With 0 or -1 no removal was made, so there is nothing to apply.
    if (removed <= 0) {
        return removed;
    }
    if (kestautopower_sync() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync power hw failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 1;
}
