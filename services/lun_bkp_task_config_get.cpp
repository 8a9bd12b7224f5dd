/*
 * Reads one section of the LUN backup task file and converts it into a task record.
 * KESTLunBkpTaskConfigGet checks its arguments, allocates a hash, reads the section into it under
 * an exclusive lock and lets Fill convert the pairs. The record is written only after a read with
 * a positive result, so on 0 or -1 it holds what the caller put there.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_lunbkp.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "services_lock.h"

namespace {

// Writes at most N - 1 characters and a terminator, N being the array's own size; an absent key
// leaves the field alone.
template <size_t N>
void CopyText(char (&field)[N], const QLIBSZHASH *pairs, const char *key)
{
    if (const char *value = QLIBCSzHashGetValue(pairs, key)) {
        snprintf(field, N, "%s", value);
    }
}

// Parses as a 64-bit decimal and then converts to the field's own type; text without a leading
// number gives 0, an absent key changes nothing.
template <typename Number>
void CopyNumber(Number &field, const QLIBSZHASH *pairs, const char *key)
{
    if (const char *value = QLIBCSzHashGetValue(pairs, key)) {
        field = static_cast<Number>(strtoll(value, nullptr, 10));
    }
}

// Maps the stored word to its constant by exact comparison, so "Network" is unknown, as is a null
// value.
int DestType(const char *value)
{
    static const struct {
        const char *name;
        int type;
    } kTypes[] = {{"network", KEST_LUNBKP_DEST_NETWORK},
                  {"internal", KEST_LUNBKP_DEST_INTERNAL},
                  {"external", KEST_LUNBKP_DEST_EXTERNAL}};
    for (const auto &t : kTypes) {
        if (value != nullptr && strcmp(value, t.name) == 0) {
            return t.type;
        }
    }
    return KEST_LUNBKP_DEST_UNKNOWN;
}

// The record is not cleared first: fields whose keys are missing keep their old values, so a
// caller that wants defaults sets them beforehand. The destination type is the exception and
// becomes unknown.
void Fill(KEST_LUNBKP_TASK &task, const QLIBSZHASH *pairs)
{
    CopyText(task.szLunName, pairs, "lunname");
    CopyText(task.szFullPath, pairs, "full_path");
    CopyText(task.szBackupUser, pairs, "backup_user");
    CopyText(task.szLastBkpTime, pairs, "last_bkp_time");
    CopyText(task.szServer, pairs, "bkp_server");
    CopyText(task.szIP, pairs, "bkp_ip");
    CopyText(task.szServerPasswd, pairs, "server_passwd");
    CopyNumber(task.lastResult, pairs, "last_bkp_result");
    CopyNumber(task.stage, pairs, "stage");
    task.destType = DestType(QLIBCSzHashGetValue(pairs, "dest_type"));
    CopyNumber(task.lunSize, pairs, "lunsize");
    CopyNumber(task.scheduleId, pairs, "schedule_id");
}

}  // namespace

int KESTLunBkpTaskConfigGet(const char *szSection, KEST_LUNBKP_TASK *pTask)
{
    if (szSection == nullptr || pTask == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without the file there is nothing to read: 0, not an error, and the lock is not touched.
    if (!QLIBCFileExist(KEST_LUNBKP_TASK_CONF)) {
        return 0;
    }
    PQLIBSZHASH pairs = QLIBCSzHashAlloc(1024);
    if (pairs == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d out of memory");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The value returned if the lock is not obtained; otherwise the section read replaces it.
    int result = -1;
    {
        kest::services::LockHold lock(kest::services::kLockLunBkpTask, QLIB_LOCK_EXCLUSIVE, 300);
        if (!lock.Held()) {
            QLIB_LOG(LOG_ERR, "%s:%d lock " KEST_LUNBKP_TASK_CONF " fail");
        } else {
            result = QLIBCFileGetSection(KEST_LUNBKP_TASK_CONF, szSection, &pairs);
            if (result < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to get section '%s' of " KEST_LUNBKP_TASK_CONF
                                  ", errno=0X%X",
                         szSection, QLIBCErrGet());
            } else if (result > 0) {
                Fill(*pTask, pairs);
            }
        }
    }
    // Reached with or without the lock, so the hash is freed on each path after its allocation.
    QLIBCSzHashFree(pairs);
    return result;
}
