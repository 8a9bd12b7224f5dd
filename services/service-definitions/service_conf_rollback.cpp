/*
 * For each target the option names, runs ChangeRecoverAside and then, if that succeeds,
 * ChangeRestore from the target's copy.
 */
#include "err_keeper.h"
#include "kest_service_conf.h"
#include "qlib_err.h"
#include "service_conf_change.h"

int KESTServiceConfRollback(const KEST_SERVICE_CONF_SET_INFO *pOption)
{
    std::vector<kest::services::ChangeTarget> targets;
    if (!kest::services::ChangeTargets(pOption, &targets)) {
        return -1;
    }
    // Every target that can be restored is; the first failure is reported.
    int result = 0;
    kest::core::ErrState first;
    for (const kest::services::ChangeTarget &target : targets) {
        if ((kest::services::ChangeRecoverAside(target.target) < 0 ||
             kest::services::ChangeRestore(target.copy, target.target) < 0) &&
            result == 0) {
            result = -1;
            // Saved at once because later targets still run and may overwrite the current error;
            // Set() puts this one back before the return.
            first = kest::core::ErrState::Now();
        }
    }
    if (result < 0) {
        first.Set();
    }
    return result;
}
