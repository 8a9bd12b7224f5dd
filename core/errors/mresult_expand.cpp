/*
 * Grows a result record to more than the needed bytes and notes the new size.
 */
#include <climits>

#include "qlib_err.h"
#include "qlib_mem.h"
#include "qlib_mresult.h"

PQLIBMRESULT QLIBIMResultExpand(PQLIBMRESULT pMResult, int need)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, nullptr);
    QLIB_ARG_CHECK(0 <= need && need <= INT_MAX - 8, need, nullptr);

    // Rounds up to a multiple of 8 strictly above need: 80 and 87 both give 88. The check above
    // keeps the sum within an int.
    int bytes = (need & ~7) + 8;
    auto *grown = static_cast<QLIBMRESULT *>(QLIBCReallocOrFree(pMResult, bytes));
    if (grown == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    grown->cbAlloc = bytes;
    return grown;
}
