/*
 * Reports the domain membership that WINIQuery1 fills in; a failed query is logged and counts as
 * not joined.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "wini.h"

int IsDomainEnabled(void)
{
    char name[256] = "";
    int member = 0;
    if (WINIQuery1(name, sizeof name, &member, nullptr) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to WINIQuery1." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return 0;
    }
    return member;
}
