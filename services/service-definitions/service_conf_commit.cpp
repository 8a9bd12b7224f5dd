/*
 * Ends a change by removing the copies made beside the selected targets. Their names carry the
 * process id, so this must run in the process that made them.
 */
#include "kest_service_conf.h"
#include "service_conf_change.h"

int KESTServiceConfCommit(const KEST_SERVICE_CONF_SET_INFO *pOption)
{
    std::vector<kest::services::ChangeTarget> targets;
    if (!kest::services::ChangeTargets(pOption, &targets)) {
        return -1;
    }
    int result = 0;
    for (const kest::services::ChangeTarget &target : targets) {
        // A failure is remembered, but the remaining copies are still removed.
        if (kest::services::ChangeRemove(target.copy) < 0) {
            result = -1;
        }
    }
    return result;
}
