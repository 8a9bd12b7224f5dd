#include <cstdlib>
#include <memory>
#include <string>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"
#include "share_db_view.h"

int KESTShareDBSet(KEST_SHARE_DB *pDb, const char *szOldName, const KESTSHARE *pShare)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pShare, 0, -1);
    std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)> copy(KESTShareAlloc(pShare),
                                                              KESTShareFree);
    if (!copy) {
        return -1;
    }
    std::string key;
    if (kest::shares::ShareKey(copy->szName, key) != 0) {
        return -1;
    }
    std::string oldKey;
    if (szOldName != nullptr && kest::shares::ShareKey(szOldName, oldKey) != 0) {
        return -1;
    }
    // Written on the file as it is, not on pages another change left behind.
    if (kest::shares::ShareViewBeginChange(pDb) != 0) {
        return -1;
    }
    if (szOldName == nullptr &&
        KESTShareDBCheckExists(pDb, key.c_str(), static_cast<int>(key.size())) == 1) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    std::unique_ptr<void, decltype(&free)> value(KESTShareDBPack(copy.get()), free);
    if (!value) {
        return -1;
    }
    kest::shares::ShareViewNoteChange(pDb, key);
    if (QLIBCBdbSet(pDb->pDb, key.c_str(), key.size() + 1, value.get(), copy->cbRecord + 4) != 0) {
        return -1;
    }
    // Only now that the share is stored under its new key may the old go:
    // without either, the next regeneration would drop its section.
    if (szOldName != nullptr && oldKey != key) {
        KESTShareDBDelete(pDb, szOldName);
    }
    return 0;
}
