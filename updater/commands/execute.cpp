/*
 * Runs one shell line through the shared runner and reduces its ending to 0 or -1, setting the
 * error state on failure.
 */
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_exec.h"

int UPDTExecute(const char *command)
{
    QLIB_ARG_CHECK(nullptr != command, 0, -1);
    // A shell line by contract, on the caller's own standard descriptors.
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    kest::core::RunEnding ending = kest::core::RunShellLine(command, options);
    if (!ending.Succeeded()) {
        // A line that never started is logged with ret = -1, a started one with its status.
        QLIBCLog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", QLIB_SOURCE_FILE,
                 __LINE__, __func__, __LINE__, command, ending.started ? ending.status : -1);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
