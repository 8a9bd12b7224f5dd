/*
 * Loads one LUN backup task from the task file into the caller's record. The section is read into
 * a temporary hash under an exclusive lock, and LunBkpTaskFill copies it over only when the read
 * gives a positive result. That result is returned as it is, so 0 means nothing was found and the
 * record is unchanged.
 */
#include <syslog.h>

#include "kest_lunbkp.h"
#include "lun_bkp_task_fill.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_szhash.h"

int KESTLunBkpTaskConfigGet(const char *szSection, KEST_LUNBKP_TASK *pTask)
{
    if (szSection == nullptr || pTask == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A missing file counts as having no tasks: 0, with no error set and no lock taken.
    if (!QLIBCFileExist(KEST_LUNBKP_TASK_CONF)) {
        return 0;
    }
    PQLIBSZHASH pairs = QLIBCSzHashAlloc(1024);
    if (pairs == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d out of memory");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Stays -1 when the lock is not obtained, so that case returns as a failure without a read.
    int result = -1;
    {
        kest::core::LockHold lock(QLIB_LOCK_LUNBKPTASK, QLIB_LOCK_EXCLUSIVE, 300);
        if (!lock.Held()) {
            QLIB_LOG(LOG_ERR, "%s:%d lock " KEST_LUNBKP_TASK_CONF " fail");
        } else {
            result = QLIBCFileGetSection(KEST_LUNBKP_TASK_CONF, szSection, &pairs);
            if (result < 0) {
                QLIB_LOG(LOG_ERR,
                         "%s:%d Failed to get section '%s' of " KEST_LUNBKP_TASK_CONF
                         ", errno=0X%X",
                         szSection, QLIBCErrGet());
            } else if (result > 0) {
                kest::services::LunBkpTaskFill(pTask, pairs);
            }
        }
    }
    QLIBCSzHashFree(pairs);
    return result;
}
