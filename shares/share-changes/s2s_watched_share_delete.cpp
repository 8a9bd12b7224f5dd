/*
 * Tells the share-to-share tool that a share is going, and reports success without running it
 * where the feature or the tool is absent.
 */
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "s2s_tools.h"

int KESTS2SWatchedShareDelete(const KESTSHARE *pShare)
{
    using namespace kest::shares;
    if (pShare == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCConfIsSupported("support_s2s") != 1 || QLIBCFileExist(s2s::kRemove) != 1) {
        return 0;
    }
    // The last argument is "1" here, while KESTS2SWatchedShareUpdate passes "0" when it removes a
    // registration.
    int rc = s2s::Run(s2s::kRemove, {pShare->szName, pShare->szPath,
                                     (pShare->flags & KEST_SHARE_ENC_DECRYPTED) ? "1" : "0", "1"});
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]",
                 pShare->szName, rc);
        return -1;
    }
    return 0;
}
