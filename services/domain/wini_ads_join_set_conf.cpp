/*
 * Joins an Active Directory domain and, only once that has worked, has the Samba configuration
 * modified to match.
 */
#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

int WINIAdsJoinSetConf(const WINI_JOIN_INFO *pCopy, int signing)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    if (WINICheckAndJoinDomain(pCopy, 1, signing) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d check and join failed (%d) (%d)", 1, signing);
        return -1;
    }
    if (ErrWINISmbConfModify1(pCopy, 1, signing) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d modify configuration failed (%d)", signing);
        // The state is set for this step only, since WINICheckAndJoinDomain sets its own for a
        // refused text, a failed write or a failed join.
        WINIState1Set("WINIAdsJoinSetConf", kest::services::domain::kErrorSystem);
        return -1;
    }
    return 0;
}
