/*
 * Runs a ready argument vector and turns any non-zero status into -1; text serves only the log.
 */
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_exec.h"

int UPDTExecuteArgv(const char *text, char *const argv[])
{
    QLIB_ARG_CHECK(nullptr != text, 0, -1);
    // argv[0] doubles as the program to run, so an empty vector is refused.
    QLIB_ARG_CHECK(nullptr != argv && nullptr != argv[0], 0, -1);
    int status = QLIBCProcExecv(argv[0], argv, 1);
    if (status != 0) {
        QLIBCLog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", QLIB_SOURCE_FILE,
                 __LINE__, __func__, __LINE__, text, status);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
