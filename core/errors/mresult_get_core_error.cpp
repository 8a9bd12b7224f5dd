/*
 * Gives the array of codes that follows a record's header, or null when it has no items.
 */
#include "mresult_codes.h"
#include "qlib_err.h"
#include "qlib_mresult.h"

int *QLIBCMResultCoreErrorsGet(PQLIBMRESULT pMResult)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, nullptr);
    return pMResult->nItems > 0 ? kest::core::MResultCodes(pMResult) : nullptr;
}
