/*
 * Replaces items of a string list, changes its sort mode and keeps the order that mode claims.
 * Sorting and compacting move only the table of offsets, while the texts stay where they lie in
 * the block. Setting an item stores the text first, then sorts the whole list and looks the text
 * up again, since its index may have changed.
 */
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

namespace kest::szlist {

// Each pass merges neighbouring runs from one array into the other. False comes only from the
// failed allocation, before any offset has moved, and QLIBCSzListSetSortMode relies on that when
// it restores the old mode.
bool Sort(QLIBSZLIST *list)
{
    uint32_t mode = SortModeOf(list->sortMode);
    uint32_t count = list->nItem;
    if (mode == QLIB_SZLIST_UNSORTED || count < 2) {
        return true;
    }
    // A bottom-up merge sort: stable, and safe even where the case comparison
    // fails and so orders inconsistently.
    std::vector<uint32_t> work;
    try {
        work.resize(count);
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    const char *base = reinterpret_cast<const char *>(list);
    uint32_t *from = Offsets(list);
    uint32_t *to = work.data();
    for (uint32_t width = 1; width < count; width *= 2) {
        for (uint32_t lo = 0; lo < count; lo += 2 * width) {
            uint32_t mid = std::min(lo + width, count);
            uint32_t hi = std::min(lo + 2 * width, count);
            uint32_t a = lo;
            uint32_t b = mid;
            uint32_t out = lo;
            while (a < mid && b < hi) {
                // Take from the right run only when strictly smaller: stable.
                if (Compare(mode, base + from[b], base + from[a]) < 0) {
                    to[out++] = from[b++];
                } else {
                    to[out++] = from[a++];
                }
            }
            while (a < mid) {
                to[out++] = from[a++];
            }
            while (b < hi) {
                to[out++] = from[b++];
            }
        }
        std::swap(from, to);
    }
    // The arrays swap roles after each pass, so an odd number of passes leaves the result in work:
    // 5 items take widths 1, 2 and 4, three passes, and must be copied back.
    if (from != Offsets(list)) {
        std::copy(from, from + count, Offsets(list));
    }
    return true;
}

}  // namespace kest::szlist

using namespace kest::szlist;

int QLIBCSzListSet(PQLIBSZLIST *ppList, int index, const char *text)
{
    QLIB_ARG_CHECK(NULL != ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != *ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(0 <= index && index < (int)(*ppList)->nItem, index, -1);

    QLIBSZLIST *list = *ppList;
    std::string copy;
    // The text may point into this list's own block, which the steps below overwrite or move.
    text = Detached(list, text, copy);
    if (text == nullptr) {
        return -1;
    }
    uint32_t position = static_cast<uint32_t>(index);
    size_t length = strlen(text);
    char *old = reinterpret_cast<char *>(list) + Offsets(list)[position];
    // A text that fits goes over the old one and the offset stays: abc over hello writes 4 bytes
    // and leaves 2 unused.
    if (length <= strlen(old)) {
        memcpy(old, text, length + 1);
    } else {
        if (!Expand(ppList, length + 1)) {
            return -1;
        }
        // Expand may have replaced the block, so list is read again, and old must not be used from
        // here on.
        list = *ppList;
        Offsets(list)[position] = CopyText(list, text, length);
    }

    switch (SortModeOf(list->sortMode)) {
    case QLIB_SZLIST_SORTED:
        return Sort(list) ? QLIBCSzListFind(list, text) : -1;
    case QLIB_SZLIST_CASE_SORTED:
        return Sort(list) ? QLIBCSzListCaseFind(list, text) : -1;
    default:
        return index;
    }
}

void QLIBCSzListSetSortMode(PQLIBSZLIST list, int mode)
{
    if (list == nullptr) {
        return;
    }
    uint32_t wanted = SortModeOf(static_cast<uint32_t>(mode));
    // Byte order and case order differ, so switching between them sorts too.
    if (wanted != QLIB_SZLIST_UNSORTED && wanted != SortModeOf(list->sortMode)) {
        QLIBCSzListCompact(list);
        uint32_t before = list->sortMode;
        list->sortMode = wanted;
        if (!Sort(list)) {
            list->sortMode = before;  // still in the order it claims
        }
        return;
    }
    list->sortMode = wanted;
}

// Closes the gaps in place and keeps the order, so later items get lower indexes. Offsets 40,
// offEmpty, 52 become 40, 52, and cbFree grows by 4 for the freed entry.
void QLIBCSzListCompact(PQLIBSZLIST list)
{
    if (list == nullptr) {
        return;
    }
    uint32_t *offsets = Offsets(list);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list->nItem; ++i) {
        if (offsets[i] != list->offEmpty) {
            offsets[kept++] = offsets[i];
        }
    }
    list->cbFree += 4 * (list->nItem - kept);
    list->nItem = kept;
}
