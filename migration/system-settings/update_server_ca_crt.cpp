#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

namespace {

constexpr const char *kSource = "/usr/kest/apache/conf/server-ca.crt";

// Fixed command lines: nothing in them comes from a file.
bool Run(const char *command)
{
    int status = system(command);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d %s failed.(errno:%d/%m)", command, errno);
        return false;
    }
    return true;
}

}  // namespace

int UpdateServerCaCrt(void)
{
    if (QLIBCFileExist(kSource) != 1) {
        return 0;
    }
    if (!Run("/bin/mkdir -p /usr/kest/etc/ssl/ssl.intercrt") ||
        !Run("/bin/cp /usr/kest/apache/conf/server-ca.crt "
             "'/usr/kest/etc/ssl/ssl.intercrt/server-ca.crt'")) {
        return -1;
    }
    (void)system("/bin/rm /usr/kest/apache/conf/server-ca.crt");
    return 0;
}
