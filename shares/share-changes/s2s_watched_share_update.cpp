/*
 * Re-registers a changed share with the share-to-share tools when the place of its data has
 * changed. LocationOf resolves the old and the new record to the folder that holds the data; if
 * these differ, the old registration is removed before the new one is added. If they agree, only a
 * changed auto-decrypt flag leads to a tool run.
 */
#include <cstring>
#include <memory>
#include <string>

#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "s2s_tools.h"

namespace {

// Where a share's data lives: its path, or an encrypted share's lower
// folder. False when the lower folder cannot be found.
bool LocationOf(const KESTSHARE &share, std::string *location)
{
    if (!(share.flags & KEST_SHARE_ENC_DECRYPTED)) {
        *location = share.szPath;
        return true;
    }
    // The encryption action gets a private copy, so the caller's const record is not handed to it;
    // the copy is freed on each return.
    std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)> copy(KESTShareAlloc(&share),
                                                              KESTShareFree);
    auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
    memset(ctx.get(), 0, sizeof *ctx);
    snprintf(ctx->szShareName, sizeof ctx->szShareName, "%s", share.szName);
    ctx->pShare = copy.get();
    // A failed allocation is caught here, before the action could be given a null record.
    if (!copy || KESTShareEncryptionAction(KEST_SHARE_ENC_PATH_GET, ctx.get()) != 0) {
        QLIBCLog(LOG_ERR, "get encpath [%s] failed.", share.szName);
        return false;
    }
    *location = ctx->szEncPath;
    return true;
}

const char *Flag(const KESTSHARE &share)
{
    return (share.flags & KEST_SHARE_ENC_DECRYPTED) ? "1" : "0";
}

}  // namespace

int KESTS2SWatchedShareUpdate(const KESTSHARE *pPrevious, const KESTSHARE *pShare)
{
    using namespace kest::shares;
    if (pPrevious == nullptr || pShare == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCConfIsSupported("support_s2s") != 1 || pPrevious->szName == nullptr ||
        pPrevious->szName[0] == '\0' || QLIBCFileExist(s2s::kRemove) != 1 ||
        QLIBCFileExist(s2s::kAdd) != 1 || QLIBCFileExist(s2s::kRealtime) != 1) {
        return 0;
    }
    std::string before;
    std::string after;
    // A lower folder that cannot be found makes this false, so the share is registered again as if
    // it had moved.
    bool same = LocationOf(*pPrevious, &before) && LocationOf(*pShare, &after) && before == after;
    if (!same) {
        int rc =
            s2s::Run(s2s::kRemove, {pPrevious->szName, pPrevious->szPath, Flag(*pPrevious), "0"});
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]",
                     pPrevious->szName, rc);
            return -1;
        }
        rc =
            s2s::Run(s2s::kAdd, {pPrevious->szName, pShare->szName, pShare->szPath, Flag(*pShare)});
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to create S2S fake shares. shareName:[%s]  ret:[%d]",
                     pShare->szName, rc);
            return -1;
        }
        return 0;
    }
    // With the data in the same place, only a flipped auto-decrypt flag matters: set before and
    // clear now, or the reverse, runs the realtime tool.
    if ((pPrevious->flags & KEST_SHARE_AUTODECRYPT) == (pShare->flags & KEST_SHARE_AUTODECRYPT)) {
        return 0;
    }
    int rc = s2s::Run(s2s::kRealtime, {pShare->szName});
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]",
                 pShare->szName, rc);
        return -1;
    }
    return 0;
}
