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
    int code = 0;
    const char *file = nullptr;
    int line = 0;
    for (const kest::services::ChangeTarget &target : targets) {
        if ((kest::services::ChangeRecoverAside(target.target) < 0 ||
             kest::services::ChangeRestore(target.copy, target.target) < 0) &&
            result == 0) {
            result = -1;
            code = QLIBCErrGet();
            file = QLIBCErrGetFile();
            line = QLIBCErrGetLine();
        }
    }
    if (result < 0) {
        QLIBCErrSet(code, file, line);
    }
    return result;
}
