/*
 * Prepares a record for a number of items: grows it if cbAlloc is too small, clears the plugin
 * error and sets each item to the same code.
 */
#include <climits>

#include "mresult_codes.h"
#include "qlib_err.h"
#include "qlib_mresult.h"

namespace {
// The largest count whose record size still fits an int, with the rounding.
constexpr int kMaxItems = (INT_MAX - 16 - 8) / 4;
}  // namespace

PQLIBMRESULT QLIBCMResultInit(PQLIBMRESULT pMResult, int count, int code)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, nullptr);
    QLIB_ARG_CHECK(0 <= count && count <= kMaxItems, count, nullptr);

    int need = kest::core::MResultBytes(count);
    // An 80-byte record holds 16 items (16 * 4 + 16); 17 need 84 and grow it to 88. Growing may
    // move the record, so callers go on with the returned pointer.
    if (pMResult->cbAlloc < need) {
        pMResult = QLIBIMResultExpand(pMResult, need);
        if (pMResult == nullptr) {
            return nullptr;
        }
    }
    pMResult->pluginError = 0;
    pMResult->nItems = count;
    int *codes = kest::core::MResultCodes(pMResult);
    for (int i = 0; i < count; ++i) {
        codes[i] = code;
    }
    return pMResult;
}
