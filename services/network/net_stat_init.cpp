/*
 * Allocates a zeroed table of nItem entries, each marked valid, which the caller owns and gives
 * back through QLIBNetStatFree.
 */
#include <cstdlib>

#include "kest_net_probe.h"
#include "qlib_err.h"

KEST_NET_STAT *QLIBNetStatInit(int nItem)
{
    QLIB_ARG_CHECK(0 < nItem, nItem, nullptr);
    auto *table =
        static_cast<KEST_NET_STAT *>(calloc(static_cast<size_t>(nItem), sizeof(KEST_NET_STAT)));
    if (table == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    for (int i = 0; i < nItem; ++i) {
        table[i].valid = 1;
    }
    return table;
}
