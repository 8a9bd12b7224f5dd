/*
 * Runs the folder marking and turns its failure into a logged -1.
 */
#include "migration_log.h"
#include "migration_steps.h"

int UpdateFolderBaseBkpMeta(void)
{
    if (MarkFolderBaseBkp() != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to update folder base metadata");
        return -1;
    }
    return 0;
}
