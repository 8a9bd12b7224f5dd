/*
 * Walks a migration table from top to bottom and runs the steps that fit the event and the
 * previous build. A failed step is logged and remembered, but the rows after it still run. Table
 * order is therefore the order of execution.
 */
#include "config_log.h"
#include "migration_config_update.h"
#include "plat_appliance_root.h"
#include "qlib_err.h"
#include "qlib_log.h"

int ConfigUpdateRun(uint32_t build, CONFIG_UPDATE_EVENT event, const CONFIG_UPDATE_ENTRY *pTable)
{
    QLIB_ARG_CHECK(nullptr != pTable, 0, -1);
    // The steps rewrite the appliance's settings files: on any other machine
    // those paths are the machine's own (a step empties its package status).
    if (!PlatApplianceRoot()) {
        CONFIG_LOG("%s:%d not on an appliance root: no migration step runs");
        return -1;
    }
    bool failed = false;
    for (const CONFIG_UPDATE_ENTRY *row = pTable; row->function; ++row) {
        if (row->event != event && event != CONFIG_UPDATE_ALL) {
            continue;
        }
        // A row with build 5000 runs when the previous build is 5000 or lower and is skipped from
        // 5001 on; build 0 skips that comparison.
        if (row->build == 0) {
            if (row->function() < 0) {
                CONFIG_LOG("%s:%d failed to update config for version: %d",
                           static_cast<int>(build));
                failed = true;
            }
        } else if (row->build >= build) {
            CONFIG_LOG("%s:%d update config for version: %d", static_cast<int>(row->build));
            if (row->function() < 0) {
                CONFIG_LOG("%s:%d failed to exec %d", static_cast<int>(row->build));
                failed = true;
            }
        }
    }
    return failed ? -1 : 0;
}
