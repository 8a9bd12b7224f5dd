/*
 * Creates, frees and resets a string list that lives in one heap block. A reset touches only the
 * bookkeeping and the shared empty byte, so capacity and sort mode survive it.
 */
#include <cstdlib>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

PQLIBSZLIST QLIBCSzListAlloc(int size)
{
    uint32_t bytes =
        size > static_cast<int>(kMinBlockBytes) ? static_cast<uint32_t>(size) : kMinBlockBytes;
    // Zeroed: the last byte is the shared empty text.
    auto *list = static_cast<QLIBSZLIST *>(calloc(1, bytes));
    if (list == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The clear below reads cbAlloc and offEmpty, so both must be set before it.
    list->cbAlloc = bytes;
    list->sortMode = QLIB_SZLIST_UNSORTED;
    list->offEmpty = bytes - 1;
    QLIBCSzListClear(list);
    return list;
}

void QLIBCSzListFree(PQLIBSZLIST list)
{
    free(list);
}

void QLIBCSzListClear(PQLIBSZLIST list)
{
    if (list == nullptr) {
        return;
    }
    list->nItem = 0;
    list->offLowest = list->cbAlloc;
    list->cbFree = list->cbAlloc - kHeaderBytes;
    reinterpret_cast<char *>(list)[list->offEmpty] = '\0';
}
