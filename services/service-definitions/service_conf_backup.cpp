/*
 * Makes a copy beside each target the option selects, all or none. Targets left aside by an
 * earlier swap are put back in a first pass, so a failure there comes before any copy exists.
 */
#include "kest_service_conf.h"
#include "service_conf_change.h"

int KESTServiceConfBackup(const KEST_SERVICE_CONF_SET_INFO *pOption)
{
    std::vector<kest::services::ChangeTarget> targets;
    if (!kest::services::ChangeTargets(pOption, &targets)) {
        return -1;
    }
    for (const kest::services::ChangeTarget &target : targets) {
        if (kest::services::ChangeRecoverAside(target.target) < 0) {
            return -1;
        }
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (kest::services::ChangeCopy(targets[i].target, targets[i].copy) < 0) {
            // A partial backup is no backup: drop every copy made for it.
            for (size_t j = 0; j <= i; ++j) {
                // The range includes i itself, since a failed cp can leave part of its copy.
                kest::services::ChangeRemove(targets[j].copy);
            }
            return -1;
        }
    }
    return 0;
}
