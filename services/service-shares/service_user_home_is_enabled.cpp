#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kest_service_home.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

namespace {

bool SettingIsYes(const char *key)
{
    std::string value;
    return kest::services::SettingRead(QLIB_INFO_CONF, key, 8, &value) > 0 &&
           kest::services::IsYes(value);
}

// The homes link points at a real homes folder, not at the placeholder that
// stands in while home folders are off.
bool HomesLinked()
{
    char target[PATH_MAX];
    ssize_t cch = readlink(KEST_HOMES_LINK, target, sizeof target - 1);
    if (cch < 0) {
        if (errno != ENOENT && errno != EINVAL) {
            QLIB_LOG(LOG_ERR, "%s:%d readlink(%s) failed (%m)", KEST_HOMES_LINK);
        }
        return false;
    }
    target[cch] = '\0';
    return strcmp(target, KEST_HOMES_FAKE_TARGET) != 0;
}

}  // namespace

int KESTServiceUserHomeIsEnabled(int kind, const uid_t *pUid)
{
    if (kind != KEST_HOME_KIND_LOCAL && kind != KEST_HOME_KIND_DOMAIN &&
        kind != KEST_HOME_KIND_LDAP) {
        return 0;
    }
    if (!SettingIsYes("userHomeEnable") || !HomesLinked()) {
        return 0;
    }
    if (kind == KEST_HOME_KIND_DOMAIN && !SettingIsYes("enableduserhome")) {
        return 0;
    }
    if (kind == KEST_HOME_KIND_LDAP && !SettingIsYes("enableluserhome")) {
        return 0;
    }
    // The system's own accounts below 1024 and the reserved 1025 have no home.
    if (kind == KEST_HOME_KIND_LOCAL && pUid != nullptr &&
        ((*pUid >= 1 && *pUid <= 1023) || *pUid == 1025)) {
        return 0;
    }
    return 1;
}
