/*
 * Turns the text pairs of a task's section into the typed fields of a task record. LunBkpTaskFill
 * names the key for each field and hands the conversion to small helpers, which look the key up
 * and write nothing when it is absent.
 */
#include "lun_bkp_task_fill.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// N is deduced from the array, so the cut follows the field's declared size: at most N - 1
// characters and the terminator.
template <size_t N>
void CopyText(char (&field)[N], const QLIBSZHASH *pairs, const char *key)
{
    if (const char *value = QLIBCSzHashGetValue(pairs, key)) {
        snprintf(field, N, "%s", value);
    }
}

// Text without leading digits gives 0, and reading stops at the first other character: "12x" gives
// 12.
template <typename Number>
void CopyNumber(Number &field, const QLIBSZHASH *pairs, const char *key)
{
    if (const char *value = QLIBCSzHashGetValue(pairs, key)) {
        field = static_cast<Number>(strtoll(value, nullptr, 10));
    }
}

// The match is exact, including letter case; a null value, from a missing key, falls through to
// unknown.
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

}  // namespace

void kest::services::LunBkpTaskFill(KEST_LUNBKP_TASK *pTask, const QLIBSZHASH *pairs)
{
    KEST_LUNBKP_TASK &task = *pTask;
    CopyText(task.szLunName, pairs, "lunname");
    CopyText(task.szFullPath, pairs, "full_path");
    CopyText(task.szBackupUser, pairs, "backup_user");
    CopyText(task.szLastBkpTime, pairs, "last_bkp_time");
    CopyText(task.szServer, pairs, "bkp_server");
    CopyText(task.szIP, pairs, "bkp_ip");
    CopyText(task.szServerPasswd, pairs, "server_passwd");
    CopyNumber(task.lastResult, pairs, "last_bkp_result");
    CopyNumber(task.stage, pairs, "stage");
    // Assigned even when the key is missing, so a reused record cannot keep the destination type
    // of an earlier task.
    task.destType = DestType(QLIBCSzHashGetValue(pairs, "dest_type"));
    CopyNumber(task.lunSize, pairs, "lunsize");
    CopyNumber(task.scheduleId, pairs, "schedule_id");
}
