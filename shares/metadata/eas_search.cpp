/*
 * Looks a name up from the last entry to the first. KESTEASWrite relies on QLIB_ERR_NOT_FOUND to
 * tell a missing name from a failure.
 */
#include <cstring>

#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASSearch(const KEST_EAS_HANDLE *pHandle, const char *szName)
{
    if (pHandle == nullptr || szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = pHandle->header.attrCount - 1; i >= 0; --i) {
        if (strcmp(pHandle->pEntries[i].szName, szName) == 0) {
            return i;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
