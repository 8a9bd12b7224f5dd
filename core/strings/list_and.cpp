#include <new>
#include <string_view>
#include <unordered_map>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

PQLIBSZLIST QLIBCSzListAnd(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode)
{
    QLIB_ARG_CHECK(NULL != ppList, 0, nullptr);
    QLIB_ARG_CHECK(NULL != *ppList, 0, nullptr);
    QLIB_ARG_CHECK(NULL != other, 0, nullptr);
    const QLIBSZLIST *first = *ppList;
    uint32_t firstMode = SortModeOf(first->sortMode);
    uint32_t otherMode = SortModeOf(other->sortMode);
    QLIB_ARG_CHECK(QLIB_SZLIST_UNSORTED == firstMode || QLIB_SZLIST_UNSORTED == otherMode ||
                       firstMode == otherMode,
                   mode, nullptr);

    bool newList = (mode & QLIB_SZLIST_NEW_LIST) != 0;
    try {
        std::vector<Entry> result;
        if (firstMode != QLIB_SZLIST_UNSORTED && otherMode != QLIB_SZLIST_UNSORTED) {
            // A merge walk: each item of the other matches one item at most.
            uint32_t i = 0;
            uint32_t j = 0;
            while (i < first->nItem && j < other->nItem) {
                if (IsPlaceholder(first, i)) {
                    ++i;
                    continue;
                }
                if (IsPlaceholder(other, j)) {
                    ++j;
                    continue;
                }
                int order = Compare(firstMode, Text(first, i), Text(other, j));
                if (order == 0) {
                    result.push_back(newList ? Entry{other, j} : Entry{first, i});
                }
                i += order <= 0;
                j += order >= 0;
            }
            return ApplyEntries(ppList, newList, result, firstMode, false);
        }
        if (otherMode != QLIB_SZLIST_UNSORTED) {
            for (uint32_t i = 0; i < first->nItem; ++i) {
                if (!IsPlaceholder(first, i) && Search(other, Text(first, i)) >= 0) {
                    result.push_back({first, i});
                }
            }
            return ApplyEntries(ppList, newList, result, QLIB_SZLIST_UNSORTED, false);
        }
        // The other is unsorted: byte equality, the other's first match.
        std::unordered_map<std::string_view, uint32_t> theirs;
        for (uint32_t j = 0; j < other->nItem; ++j) {
            if (!IsPlaceholder(other, j)) {
                theirs.emplace(Text(other, j), j);
            }
        }
        for (uint32_t i = 0; i < first->nItem; ++i) {
            if (IsPlaceholder(first, i)) {
                continue;
            }
            auto match = theirs.find(Text(first, i));
            if (match != theirs.end()) {
                result.push_back(newList ? Entry{other, match->second} : Entry{first, i});
            }
        }
        return ApplyEntries(ppList, newList, result, newList ? QLIB_SZLIST_UNSORTED : firstMode,
                            false);
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
}
