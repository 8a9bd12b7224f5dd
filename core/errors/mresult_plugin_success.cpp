/*
 * Reports 1 for a record unless its pluginError is exactly 1.
 */
#include "qlib_err.h"
#include "qlib_mresult.h"

int QLIBCMResultPluginSuccess(const QLIBMRESULT *pMResult)
{
    QLIB_ARG_CHECK_TEXT(NULL != pMResult, "((void *)0) != pMResult", 0, 0);
    return pMResult->pluginError == 1 ? 0 : 1;
}
