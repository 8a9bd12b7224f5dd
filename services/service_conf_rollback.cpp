/*
 * Derives the list of targets from the option set and runs ChangeCopy on them in order, copy first
 * and target second. The first negative result ends the walk, and targets handled before it are
 * left as they are.
 */
#include "kest_service_conf.h"
#include "service_conf_change.h"

int KESTServiceConfRollback(const KEST_SERVICE_CONF_SET_INFO *pOption)
{
    std::vector<kest::services::ChangeTarget> targets;
    if (!kest::services::ChangeTargets(pOption, &targets)) {
        return -1;
    }
    for (const kest::services::ChangeTarget &target : targets) {
        if (kest::services::ChangeCopy(target.copy, target.target, true) < 0) {
            return -1;
        }
    }
    return 0;
}
