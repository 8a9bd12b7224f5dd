/*
 * Marks a record as failed by a plugin and leaves its item codes alone.
 */
#include "qlib_err.h"
#include "qlib_mresult.h"

int QLIBCMResultSetPluginError(PQLIBMRESULT pMResult)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, -1);
    pMResult->pluginError = 1;
    return 0;
}
