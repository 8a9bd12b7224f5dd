#include "mresult_codes.h"
#include "qlib_err.h"
#include "qlib_mresult.h"

int QLIBCMResultSetCoreError(PQLIBMRESULT pMResult, int idx, int code)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, -1);
    // Compared unsigned, so a negative index is out of range too.
    QLIB_ARG_CHECK_TEXT((unsigned)idx < (unsigned)pMResult->nItems, "idx < pMResult->nItems", idx,
                        -1);
    kest::core::MResultCodes(pMResult)[idx] = code;
    return 0;
}
