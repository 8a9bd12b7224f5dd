/*
 * Builds an array pairing each layer type with its configuration list, and takes such an array
 * down again. The two functions depend on the same end mark, an entry of type 0, so the count
 * returned is not needed for freeing.
 */
#include <cstdlib>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

int KESTVirtualSpaceConfEnum(VSPACE_CONF_ENTRY **ppConf)
{
    QLIB_ARG_CHECK(ppConf != nullptr, 0, -1);
    const int count = vspace::RowCount();
    // The extra zeroed entry is the end mark: 3 rows take 4 entries, and the fourth keeps type 0.
    auto *pairs = static_cast<VSPACE_CONF_ENTRY *>(
        calloc(static_cast<size_t>(count) + 1, sizeof(VSPACE_CONF_ENTRY)));
    if (pairs == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        pairs[i].type = vspace::Row(i).type;
        pairs[i].pConfList = VSpaceOpConfigGet(vspace::Row(i).type);
    }
    *ppConf = pairs;
    return count;
}

void KESTVirtualSpaceConfFree(VSPACE_CONF_ENTRY *pConf)
{
    if (pConf == nullptr) {
        return;
    }
    for (VSPACE_CONF_ENTRY *pair = pConf; pair->type != 0; ++pair) {
        // The list goes back to the row that made it; VSpaceOpConfigFree skips a null one.
        VSpaceOpConfigFree(pair->type, pair->pConfList);
    }
    free(pConf);
}
