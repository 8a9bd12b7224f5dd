#include "crond_hup.h"

#include <syslog.h>

#include "kest_schedule.h"
#include "program_run.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace kest::services {

void CrondHup(const char *function)
{
    if (!QLIBCFileExist(KEST_SCHEDULE_CROND_PID)) {
        return;
    }
    // The line is fixed text: the pid comes from crond's own file.
    if (!kest::core::RunShellLine("/bin/kill -HUP `/bin/cat " KEST_SCHEDULE_CROND_PID
                                  "` > /dev/null 2>&1")
             .Succeeded()) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to hup crond", function, __LINE__);
    }
}

}  // namespace kest::services
