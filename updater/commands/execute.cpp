#include <cstdlib>
#include <sys/wait.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_exec.h"

int UPDTExecute(const char *command)
{
    QLIB_ARG_CHECK(nullptr != command, 0, -1);
    int status = system(command);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QLIBCLog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", QLIB_SOURCE_FILE,
                 __LINE__, __func__, __LINE__, command, status);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
