#include <cstdlib>
#include <syslog.h>

#include "qlib_file.h"
#include "qlib_log.h"
#include "schedule_internal.h"

namespace kest::services {

void CrondHup(const char *function)
{
    if (!QLIBCFileExist(KEST_SCHEDULE_CROND_PID)) {
        return;
    }
    // The command line is fixed text: the pid comes from crond's own file.
    if (system("/bin/kill -HUP `/bin/cat " KEST_SCHEDULE_CROND_PID "` > /dev/null 2>&1") != 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to hup crond", function, __LINE__);
    }
}

}  // namespace kest::services
