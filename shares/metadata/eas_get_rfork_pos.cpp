/*
 * Works out the resource fork's place from the end of the Finder info, not from the fork's own
 * offset field. A fresh header gives 50 + 32 = 82, with length 0.
 */
#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASGetRForkPos(const KEST_EAS_HANDLE *pHandle, uint32_t *pOffset, uint32_t *pLength)
{
    if (pHandle == nullptr || pOffset == nullptr || pLength == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int fi = KESTEASGetFinderInfoIndex(pHandle);
    if (fi < 0) {
        return -1;
    }
    const KEST_EAS_DESCRIPTOR &finderInfo = pHandle->header.descriptors[fi];
    // The fork starts where the Finder info and the attributes end.
    *pOffset = finderInfo.offset + finderInfo.length;
    *pLength = pHandle->header.descriptors[1 - fi].length;
    return 0;
}
