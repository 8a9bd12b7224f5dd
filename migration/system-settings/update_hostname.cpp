#include <cstring>
#include <string>
#include <unistd.h>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_proc.h"

namespace {

constexpr const char *kNetwork = "/etc/sysconfig/network";

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// A name that the host-name program takes as a name and not as an option.
bool IsHostName(const char *name)
{
    size_t length = strlen(name);
    if (length < 1 || length > 63 || name[0] == '-' || name[0] == '.') {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!IsNameCharacter(name[i])) {
            return false;
        }
    }
    return true;
}

// Replaced whole: a cut mid-write leaves the old name, never an empty file.
bool WriteHostnameFile(const char *name)
{
    return kest::core::ReplaceFile("/etc/hostname", std::string(name) + "\n") ==
           kest::core::ReplaceStep::kDone;
}

}  // namespace

int UpdateHostname(void)
{
    char name[128] = "";
    if (QLIBCFileGetKeyValue(kNetwork, "HOSTNAME", name, sizeof name, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to get HOSTNAME from %s" QLIB_ERR_FMT, kNetwork,
                      QLIB_ERR_ARGS);
        return -1;
    }
    if (!IsHostName(name)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d HOSTNAME of %s is no host name", kNetwork);
        return -1;
    }
    if (!WriteHostnameFile(name)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to write /etc/hostname [%m]");
        return -1;
    }
    if (QLIBCProcExec("/bin/hostname", name, nullptr, nullptr, nullptr) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to exec /bin/hostname %s" QLIB_ERR_FMT, name,
                      QLIB_ERR_ARGS);
        return -1;
    }
    // The logger takes the new name only when told.
    if (access("/sbin/initctl", X_OK) == 0 && access("/usr/sbin/syslog-ng", X_OK) == 0) {
        (void)QLIBCProcExec("/sbin/initctl", "reload", "syslog-ng", nullptr, nullptr);
    }
    return 0;
}
