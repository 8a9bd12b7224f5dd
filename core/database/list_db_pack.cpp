/*
 * Makes a heap copy of a string list in its stored form, which the caller frees.
 */
#include <cstdlib>
#include <cstring>

#include "list_db_form.h"
#include "qlib_bdb.h"
#include "qlib_err.h"

void *QLIBIListDBPack(const QLIBSZLIST *pList, size_t cbSize)
{
    QLIB_ARG_CHECK(nullptr != pList, 0, nullptr);
    QLIB_ARG_CHECK(0 < cbSize && pList->cbAlloc <= cbSize, cbSize, nullptr);
    // Zeroed, so that bytes between cbAlloc and cbSize hold no stray heap contents.
    auto *packed = static_cast<unsigned char *>(calloc(1, cbSize));
    if (packed == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(packed, pList, pList->cbAlloc);
    // The block already refers by offset; only the byte order is fixed here.
    const auto *words = reinterpret_cast<const uint32_t *>(pList);
    // The item offsets directly follow the header, so one loop covers both: three items give
    // kHeaderWords + 3 words, and the texts stay as copied.
    size_t count = kest::core::kHeaderWords + pList->nItem;
    for (size_t i = 0; i < count; ++i) {
        kest::core::PutLe32(packed + 4 * i, words[i]);
    }
    return packed;
}
