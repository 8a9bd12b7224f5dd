/*
 * Runs the library's upgrade of the recycle bin settings and turns its negative result into -1,
 * after logging the library's error.
 */
#include "kest_share_change.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"

int UpdateRecycleBinConf(void)
{
    if (KESTShareRecycleBinConfUpgrade() < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Upgrade recycle bin conf failed. [0x%04X %s:%d]",
                      static_cast<unsigned>(QLIBCErrGet()), QLIBCErrGetFile(), QLIBCErrGetLine());
        return -1;
    }
    return 0;
}
