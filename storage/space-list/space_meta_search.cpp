/*
 * Finds the first record in a list whose fields equal every filter text that is set. The result is
 * 1 or 0, and the record found stays linked in the caller's list.
 */
#include <cstring>

#include "kest_space_list.h"
#include "qlib_err.h"

namespace {

bool Mismatch(const char *wanted, const char *have)
{
    return wanted != nullptr && strcmp(wanted, have) != 0;
}

}  // namespace

int KESTSpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound)
{
    if (ppFound != nullptr) {
        *ppFound = nullptr;
    }
    // A null filter returns 0 just like a search without a match; only the error code differs.
    if (pFilter == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    for (SPACE_META *meta = pList; meta != nullptr; meta = meta->pNext) {
        if (Mismatch(pFilter->szSpacePath, meta->szSpacePath) ||
            Mismatch(pFilter->szDescription, meta->szDescription) ||
            Mismatch(pFilter->szReuseSpaceId, meta->szReuseSpaceId)) {
            continue;
        }
        if (ppFound != nullptr) {
            *ppFound = meta;
        }
        return 1;
    }
    return 0;
}
