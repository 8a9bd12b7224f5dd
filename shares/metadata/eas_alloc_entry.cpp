/*
 * Grows a handle's entry table by n slots, or by kTableGrowth when n is 0. The new slots are
 * zeroed, because FreeTable frees the name of every slot, used or not.
 */
#include <cstdlib>
#include <cstring>

#include "eas_layout.h"
#include "qlib_err.h"

int KESTEASAllocEntry(KEST_EAS_HANDLE *pHandle, int n)
{
    if (pHandle == nullptr || n < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t grown = static_cast<size_t>(pHandle->capacity) +
                   static_cast<size_t>(n == 0 ? kest::shares::eas::kTableGrowth : n);
    auto *entries =
        static_cast<KEST_EAS_ENTRY *>(realloc(pHandle->pEntries, grown * sizeof(KEST_EAS_ENTRY)));
    // A failed realloc leaves the old table valid, and the handle still points to it.
    if (entries == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memset(entries + pHandle->capacity, 0,
           (grown - static_cast<size_t>(pHandle->capacity)) * sizeof(KEST_EAS_ENTRY));
    pHandle->pEntries = entries;
    pHandle->capacity = static_cast<int>(grown);
    return 0;
}
