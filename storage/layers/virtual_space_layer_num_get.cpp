/*
 * Tells which layer types have a device on the space, as the OR of their type values. The caller's
 * mask is written only on success.
 */
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

int KESTVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    QLIB_ARG_CHECK(pMask != nullptr, 0, -1);
    PQLIBSZHASH hash = nullptr;
    if (KESTVirtualSpaceCommonInputGet(pSpace, nullptr, &hash) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int mask = 0;
    for (int i = 0, count = vspace::RowCount(); i < count; ++i) {
        if (vspace::HasDevice(hash, vspace::Row(i))) {
            // Devices for types 1 and 4 would give 5; a name with an empty value adds nothing.
            mask |= vspace::Row(i).type;
        }
    }
    QLIBCSzHashFree(hash);
    *pMask = mask;
    return 0;
}
