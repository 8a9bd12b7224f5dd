/*
 * Stores the trusted domain switch as "yes" or "no" under an exclusive lock, provided that trust
 * is supported.
 */
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "trust_checks.h"
#include "wini.h"

using namespace kest::services;

int WINISetEnableTrustDomain(int enable)
{
    if (!domain::TrustSupported()) {
        return -1;
    }
    kest::core::LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, 5);
    if (!lock.Held()) {
        return -1;
    }
    // This setter must return exactly 1 to count as written.
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "enabletrustdomain", enable ? "yes" : "no",
                             QLIB_INFO_PAIR_FORMAT) != 1) {
        return -1;
    }
    // A failed release gives -1 although the value has been written.
    return lock.Release() == 0 ? 0 : -1;
}
