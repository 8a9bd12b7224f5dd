/*
 * Intersects two string lists, in place or into a new list. CombineLists receives IntersectLists
 * as a callback, which picks its method by which lists are sorted: a merge walk, a lookup in the
 * sorted other list, or a hash map. The matches are gathered as list and index pairs, and
 * ApplyEntries turns them into the result; placeholders are left out.
 */
#include <new>
#include <string_view>
#include <unordered_map>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

namespace {

// The items of the first list that the other holds too.
PQLIBSZLIST IntersectLists(PQLIBSZLIST *ppList, const QLIBSZLIST *other, uint32_t firstMode,
                           uint32_t otherMode, bool newList)
{
    const QLIBSZLIST *first = *ppList;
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
            // The smaller side advances, and a match advances both. For a, b against b, c the walk
            // skips a, takes b and stops at the first list's end.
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
            // emplace keeps the index already stored, so a repeated text maps to its first place.
            // The keys are views into the other list's block.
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
    // In place the first list's own items keep their order, so its mode still holds.
    return ApplyEntries(ppList, newList, result, newList ? QLIB_SZLIST_UNSORTED : firstMode, false);
}

}  // namespace

PQLIBSZLIST QLIBCSzListAnd(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode)
{
    return CombineLists(ppList, other, mode, QLIB_SOURCE_FILE, __LINE__, IntersectLists);
}
