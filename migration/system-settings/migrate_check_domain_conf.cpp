/*
 * Takes a system out of its domain when the model does not support domains but membership is still
 * set. It leaves through KESTWinJoin1 first, and only if that works clears the joined state and
 * turns user homes off.
 */
#include <cstring>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "wini.h"

namespace {

constexpr const char *kStep = "MigrateCheckDomainConf";

}  // namespace

int MigrateCheckDomainConf(void)
{
    // IsDomainEnabled also gives 0 when its query fails, so an unknown membership is left alone.
    if (IsSupportDomain() == 1 || IsDomainEnabled() == 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d [%s] Skip removing domain config (is_support: %d, is_enabled: %d)",
                      kStep, IsSupportDomain(), IsDomainEnabled());
        return 0;
    }
    WINI_JOIN_INFO leave;
    // Fields not assigned below are passed as zero.
    memset(&leave, 0, sizeof leave);
    leave.join = 0;
    leave.keepSamba = 1;
    leave.szDomain = "WorkGroup";
    leave.szUser = "";
    leave.szPassword = "";
    bool success = true;
    if (KESTWinJoin1(&leave) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to clear domain info, errno=" QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        success = false;
    } else {
        // A failure here is logged but does not change the step's result, which depends on the
        // leave alone.
        if (WINISetDomainJoined(0) != 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d set domain config fail, errno=" QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
        }
        // Only while no one else writes the settings; the key is not worth
        // waiting for at boot.
        kest::core::LockHold settings(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, 5);
        // Without the lock the key is skipped and the step still succeeds.
        if (settings.Held()) {
            (void)QLIBCFileSetKeyValue(QLIB_INFO_CONF, "enableduserhome", "no",
                                       QLIB_INFO_PAIR_FORMAT);
        }
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d [%s] %s to removing config of domain", kStep,
                  success ? "Success" : "Failed");
    return success ? 0 : -1;
}
