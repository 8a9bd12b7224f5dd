/*
 * Manages a list held in one block: a header, a table of offsets growing upwards, and texts
 * growing down from the end. Rebuild replaces the items, calling Expand for room and CopyText for
 * foreign texts; ApplyEntries and CombineLists build unions and intersections on it. Growth
 * replaces *ppList and frees the old block, so pointers must be read again afterwards.
 */
#include <cstdlib>
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

namespace kest::core {

// The result may point into copy, which must therefore live as long as the result is used.
const char *Detached(const QLIBSZLIST *list, const char *text, std::string &copy)
{
    if (!Contains(list, text)) {
        return text;
    }
    try {
        copy = text;
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return copy.c_str();
}

bool Expand(PQLIBSZLIST *ppList, uint64_t need)
{
    QLIBSZLIST *old = *ppList;
    if (old->cbFree >= need) {
        return true;
    }
    // Re-packing keeps only the texts of the items: abandoned bytes go.
    uint64_t textBytes = 0;
    for (uint32_t i = 0; i < old->nItem; ++i) {
        // Placeholders share one offset and need no text bytes.
        if (!IsPlaceholder(old, i)) {
            textBytes += strlen(Text(old, i)) + 1;
        }
    }
    uint64_t used = kHeaderBytes + 4ull * old->nItem + textBytes;
    uint64_t bytes = old->cbAlloc;
    // With 512 bytes allocated, 400 used and 700 needed, 1024 leaves only 624, so the block
    // becomes 2048.
    do {
        bytes *= 2;
    } while (bytes - used < need && bytes <= UINT32_MAX);
    // Offsets and sizes are 32 bits wide, so a larger block could not be described.
    if (bytes > UINT32_MAX) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    auto *grown = static_cast<QLIBSZLIST *>(calloc(1, bytes));
    if (grown == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    grown->cbAlloc = static_cast<uint32_t>(bytes);
    grown->nItem = old->nItem;
    grown->sortMode = old->sortMode;
    // The last byte is zero from calloc, and the first text copied in ends there with its own
    // terminator. Placeholders thus read as empty text at no cost.
    grown->offEmpty = grown->cbAlloc - 1;
    grown->offLowest = grown->cbAlloc;
    grown->cbFree = grown->cbAlloc - kHeaderBytes - 4 * grown->nItem;
    uint32_t *offsets = Offsets(grown);
    for (uint32_t i = 0; i < old->nItem; ++i) {
        if (IsPlaceholder(old, i)) {
            offsets[i] = grown->offEmpty;
        } else {
            const char *text = Text(old, i);
            offsets[i] = CopyText(grown, text, strlen(text));
        }
    }
    // Freed only now, since the texts were copied out of it.
    free(old);
    *ppList = grown;
    return true;
}

uint32_t CopyText(QLIBSZLIST *list, const char *text, size_t length)
{
    // The terminator counts: "abc" with offLowest at 512 lands at 508.
    uint32_t bytes = static_cast<uint32_t>(length) + 1;
    list->offLowest -= bytes;
    list->cbFree -= bytes;
    memcpy(reinterpret_cast<char *>(list) + list->offLowest, text, bytes);
    return list->offLowest;
}

bool Rebuild(PQLIBSZLIST *ppList, const std::vector<Entry> &entries)
{
    try {
        const QLIBSZLIST *self = *ppList;
        std::vector<bool> own(entries.size());
        uint64_t textBytes = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            const Entry &e = entries[k];
            // Noted before Expand, which may free the block; comparing e.source with the list
            // afterwards would no longer find its own entries.
            own[k] = e.source == self;
            if (!own[k] && !IsPlaceholder(e.source, e.index)) {
                textBytes += strlen(Text(e.source, e.index)) + 1;
            }
        }
        // Only offsets beyond the present count need room: going from 10 items to 13 takes 12
        // bytes.
        uint64_t moreOffsets = entries.size() > self->nItem ? entries.size() - self->nItem : 0;
        if (!Expand(ppList, textBytes + 4 * moreOffsets)) {
            return false;
        }
        QLIBSZLIST *list = *ppList;
        // Own entries name items by index, which growth keeps.
        std::vector<uint32_t> before(Offsets(list), Offsets(list) + list->nItem);
        // Built apart, since entries may reorder or repeat items. It is also the last allocation,
        // made before the list's items are touched.
        std::vector<uint32_t> after(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            const Entry &e = entries[k];
            if (own[k]) {
                after[k] = before[e.index];
            } else if (IsPlaceholder(e.source, e.index)) {
                after[k] = list->offEmpty;
            } else {
                const char *text = Text(e.source, e.index);
                after[k] = CopyText(list, text, strlen(text));
            }
        }
        std::copy(after.begin(), after.end(), Offsets(list));
        list->nItem = static_cast<uint32_t>(after.size());
        // Computed afresh from the gap, because the table may have grown or shrunk. Texts of
        // dropped items still occupy their bytes until Expand packs them away.
        list->cbFree = list->offLowest - kHeaderBytes - 4 * list->nItem;
        return true;
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
}

PQLIBSZLIST ApplyEntries(PQLIBSZLIST *ppList, bool newList, const std::vector<Entry> &entries,
                         uint32_t mode, bool sortAfter)
{
    // A new list is never sorted here: sortAfter is ignored and the entries must already be in the
    // mode's order.
    if (newList) {
        QLIBSZLIST *result = QLIBCSzListAlloc(0);
        if (result == nullptr) {
            return nullptr;
        }
        if (!Rebuild(&result, entries)) {
            QLIBCSzListFree(result);
            return nullptr;
        }
        result->sortMode = mode;
        return result;
    }
    if (!Rebuild(ppList, entries)) {
        return nullptr;
    }
    (*ppList)->sortMode = mode;
    if (sortAfter && !Sort(*ppList)) {
        (*ppList)->sortMode = QLIB_SZLIST_UNSORTED;  // honest about its order
        return nullptr;
    }
    return *ppList;
}

PQLIBSZLIST CombineLists(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode, const char *file,
                         int line, ListCombine combine)
{
    const char *refused = nullptr;
    uint32_t firstMode = 0;
    uint32_t otherMode = 0;
    if (ppList == nullptr) {
        refused = "NULL != ppList";
    } else if (*ppList == nullptr) {
        refused = "NULL != *ppList";
    } else if (other == nullptr) {
        refused = "NULL != other";
    } else {
        firstMode = SortModeOf((*ppList)->sortMode);
        otherMode = SortModeOf(other->sortMode);
        // Two lists sorted by different comparisons have no common order to combine by; an
        // unsorted one goes with either.
        if (firstMode != QLIB_SZLIST_UNSORTED && otherMode != QLIB_SZLIST_UNSORTED &&
            firstMode != otherMode) {
            QLIBCErrArgument(file, line,
                             "QLIB_SZLIST_UNSORTED == firstMode || QLIB_SZLIST_UNSORTED == "
                             "otherMode || firstMode == otherMode",
                             mode);
            return nullptr;
        }
    }
    if (refused != nullptr) {
        QLIBCErrArgument(file, line, refused, 0);
        return nullptr;
    }
    try {
        return combine(ppList, other, firstMode, otherMode, (mode & QLIB_SZLIST_NEW_LIST) != 0);
    } catch (const std::bad_alloc &) {
        QLIBCErrSet(QLIB_ERR_OUT_OF_MEMORY, file, line);
        return nullptr;
    }
}

}  // namespace kest::core
