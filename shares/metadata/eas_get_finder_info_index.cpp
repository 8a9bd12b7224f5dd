/*
 * Finds which of the two descriptors is the Finder info; callers take the other, 1 minus the
 * index, as the resource fork.
 */
#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASGetFinderInfoIndex(const KEST_EAS_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (pHandle->header.descriptors[i].id == KEST_EAS_ID_FINDER_INFO) {
            return i;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
    return -1;
}
