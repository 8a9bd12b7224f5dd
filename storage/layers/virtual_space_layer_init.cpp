/*
 * Resets a hash to the record of a space without layers, the pair of names for which
 * KESTVirtualSpaceLayerSet removes the line instead of writing it.
 */
#include "kest_vspace.h"
#include "qlib_err.h"

int KESTVirtualSpaceLayerInit(const SPACE_INFO *pSpace, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    QLIB_ARG_CHECK(ppHash != nullptr && *ppHash != nullptr, 0, -1);
    QLIBCSzHashClear(*ppHash);
    if (QLIBCSzHashSetValue(ppHash, VSPACE_KEY_REFERENCE, pSpace->szSpacePath) < 0 ||
        QLIBCSzHashSetValue(ppHash, VSPACE_KEY_SPACE, pSpace->szDevPath) < 0) {
        return -1;
    }
    return 0;
}
