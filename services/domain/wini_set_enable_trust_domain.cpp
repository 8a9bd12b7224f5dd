#include "domain_internal.h"
#include "qlib_file.h"
#include "settings-files/services_lock.h"
#include "settings-files/settings_read.h"
#include "wini.h"

using namespace kest::services;

int WINISetEnableTrustDomain(int enable)
{
    if (!domain::TrustSupported()) {
        return -1;
    }
    LockHold lock(kLockSettings, QLIB_LOCK_EXCLUSIVE, 5);
    if (!lock.Held()) {
        return -1;
    }
    if (QLIBCFileSetKeyValue(kSettingsFile, "enabletrustdomain", enable ? "yes" : "no",
                             "%s=\"%s\"\n") != 1) {
        return -1;
    }
    return lock.Release() == 0 ? 0 : -1;
}
