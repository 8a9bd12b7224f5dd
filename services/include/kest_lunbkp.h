#ifndef KEST_SERVICES_LUNBKP_H
#define KEST_SERVICES_LUNBKP_H

// The iSCSI LUN-backup tasks: one section per task in KEST_LUNBKP_TASK_CONF.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

#define KEST_LUNBKP_TASK_CONF "/usr/kest/etc/lunbkp/lunbkptask.conf"

// Destination types (key "dest_type").
#define KEST_LUNBKP_DEST_UNKNOWN 0
#define KEST_LUNBKP_DEST_NETWORK 1   // "network"
#define KEST_LUNBKP_DEST_INTERNAL 2  // "internal"
#define KEST_LUNBKP_DEST_EXTERNAL 3  // "external"

typedef struct KEST_LUNBKP_TASK {
    char szLunName[256];        // lunname
    char szFullPath[4095];      // full_path: begins with the share name
    char szBackupUser[1024];    // backup_user
    char szLastBkpTime[24];     // last_bkp_time
    char szServer[256];         // bkp_server: empty for a local backup
    char szIP[20];              // bkp_ip: empty for a local backup
    char szServerPasswd[1024];  // server_passwd
    int32_t lastResult;         // last_bkp_result
    int32_t stage;              // stage
    int32_t destType;           // dest_type: KEST_LUNBKP_DEST_*
    int64_t lunSize;            // lunsize
    int32_t scheduleId;         // schedule_id: the scheduler task
} KEST_LUNBKP_TASK;

#ifdef __cplusplus
static_assert(offsetof(KEST_LUNBKP_TASK, lastResult) == 6700 &&
                  offsetof(KEST_LUNBKP_TASK, lunSize) == 6712 &&
                  offsetof(KEST_LUNBKP_TASK, scheduleId) == 6720 &&
                  sizeof(KEST_LUNBKP_TASK) == 6728,
              "the same layout on the 32-bit target");
#endif

QLIB_BEGIN_DECLS

// Reads the task's section into the record (fields whose key is absent keep
// the caller's value, except the destination type). The section's number of
// pairs, 0 when the file or the section is missing or empty, or -1.
int KESTLunBkpTaskConfigGet(const char *szSection, KEST_LUNBKP_TASK *pTask);

QLIB_END_DECLS

#endif
