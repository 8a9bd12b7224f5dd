/*
 * Builds a share record from one section's pairs, cleaning its user lists against the account
 * databases; the second form opens a pair of its own for a single call.
 */
#include <cstdlib>
#include <string>

#include "qlib_err.h"
#include "share_account_dbs.h"
#include "share_from_section.h"

KESTSHARE *kest::shares::share::AllocFromConf(const char *szName, const QLIBSZHASH *pSection,
                                              AccountDbs &dbs)
{
    if (szName == nullptr || pSection == nullptr || QLIBCSzHashCount(pSection) < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (!dbs.Open()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return nullptr;
    }
    // One buffer serves each list that is cleaned. The lambda copies the result out before the
    // next call can overwrite it, so a single free at the end is enough.
    char *buffer = nullptr;
    size_t size = 0;
    auto clean = [&](const char *list, std::string &cleaned) {
        if (ValidListFromText(list, &buffer, &size, dbs.ListContext()) != 0) {
            return -1;
        }
        cleaned = buffer;
        return 0;
    };
    KESTSHARE *share = RecordFromSection(szName, pSection, clean, dbs.UsbVolumes());
    free(buffer);
    return share;
}

KESTSHARE *ShareAllocFromConf(const char *szName, const QLIBSZHASH *pSection)
{
    kest::shares::share::AccountDbs dbs;
    return kest::shares::share::AllocFromConf(szName, pSection, dbs);
}
