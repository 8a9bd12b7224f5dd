#include <cstdlib>
#include <cstring>

#include "list_db_form.h"
#include "qlib_bdb.h"
#include "qlib_err.h"

namespace {

using kest::core::GetLe32;
using kest::core::kHeaderWords;

// A stored list is outside input: every size and offset must lie inside the
// value before the block is used as a list.
bool Valid(const unsigned char *value, size_t size)
{
    if (size < 4 * kHeaderWords) {
        return false;
    }
    const uint64_t total = GetLe32(value);
    const uint64_t count = GetLe32(value + 4);
    const uint64_t freeBytes = GetLe32(value + 8);
    const uint64_t lowest = GetLe32(value + 16);
    const uint64_t empty = GetLe32(value + 20);
    if (total > size || total <= 4 * kHeaderWords) {
        return false;
    }
    const uint64_t itemsEnd = 4 * (kHeaderWords + count);
    if (itemsEnd + freeBytes != lowest || lowest > total) {
        return false;
    }
    // The last byte is the shared empty text, so every text that starts in
    // the text area ends inside the block.
    if (empty != total - 1 || value[total - 1] != 0) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t offset = GetLe32(value + 4 * (kHeaderWords + i));
        // Placeholders refer to the empty text even when there are no texts.
        if (offset > empty || (offset < lowest && offset != empty)) {
            return false;
        }
    }
    return true;
}

}  // namespace

PQLIBSZLIST QLIBCListDBUnpack(const void *pData, size_t cbData)
{
    QLIB_ARG_CHECK(nullptr != pData, 0, nullptr);
    QLIB_ARG_CHECK(0 < cbData, cbData, nullptr);
    const auto *value = static_cast<const unsigned char *>(pData);
    if (!Valid(value, cbData)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return nullptr;
    }
    const uint32_t total = GetLe32(value);
    auto *list = static_cast<QLIBSZLIST *>(malloc(total));
    if (list == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(list, value, total);
    auto *words = reinterpret_cast<uint32_t *>(list);
    size_t count = kHeaderWords + GetLe32(value + 4);
    for (size_t i = 0; i < count; ++i) {
        words[i] = GetLe32(value + 4 * i);
    }
    return list;
}
