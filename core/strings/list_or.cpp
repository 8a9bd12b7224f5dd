/*
 * Unites two string lists, in place or into a new list. CombineLists receives UniteLists as a
 * callback, which chooses by sort mode between a merge, appending what a sorted first list lacks,
 * and two ways of joining lists when the first is unsorted. Entries only name a list and an index,
 * and ApplyEntries builds the result from them. Placeholders of the other list are dropped, while
 * those of the first are kept.
 */
#include <new>
#include <string_view>
#include <unordered_set>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

namespace {

// Both sorted alike: a merge in which an item of both lists stands once.
void MergeUnion(const QLIBSZLIST *first, const QLIBSZLIST *other, uint32_t mode,
                std::vector<Entry> &result)
{
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < first->nItem && j < other->nItem) {
        if (IsPlaceholder(other, j)) {
            ++j;
            continue;
        }
        // On a tie the first list's item is taken and both sides advance. For a, c with a, b the
        // result is a once, then b from the other, then c from the remainder.
        int order = Compare(mode, Text(first, i), Text(other, j));
        if (order > 0) {
            result.push_back({other, j++});
            continue;
        }
        result.push_back({first, i++});
        j += order == 0;
    }
    // At most one list still has items here, and they follow in their own order.
    for (; i < first->nItem; ++i) {
        result.push_back({first, i});
    }
    for (; j < other->nItem; ++j) {
        if (!IsPlaceholder(other, j)) {
            result.push_back({other, j});
        }
    }
}

// First sorted, other not: the other's items the result lacks are appended.
void AppendMissing(const QLIBSZLIST *first, const QLIBSZLIST *other, uint32_t mode,
                   std::vector<Entry> &result)
{
    for (uint32_t i = 0; i < first->nItem; ++i) {
        result.push_back({first, i});
    }
    // The views point into the other list's block, so that list must not change while the set is
    // in use.
    std::unordered_set<std::string_view> appended;
    std::vector<uint32_t> appendedIndexes;
    for (uint32_t j = 0; j < other->nItem; ++j) {
        if (IsPlaceholder(other, j)) {
            continue;
        }
        const char *text = Text(other, j);
        // Searching the first list alone does not reveal items appended in this loop, hence the
        // separate record of those.
        if (Search(first, text) >= 0) {
            continue;
        }
        bool seen = false;
        // In byte order, equal means the same bytes, so a hash set can answer. In the other sorted
        // mode texts with different bytes may compare equal, so each candidate is compared with
        // the items appended so far, which costs more as their number grows.
        if (mode == QLIB_SZLIST_SORTED) {
            seen = !appended.insert(text).second;
        } else {
            for (uint32_t k : appendedIndexes) {
                if (Compare(mode, Text(other, k), text) == 0) {
                    seen = true;
                    break;
                }
            }
        }
        if (!seen) {
            appendedIndexes.push_back(j);
            result.push_back({other, j});
        }
    }
}

// The items of both lists, each once.
PQLIBSZLIST UniteLists(PQLIBSZLIST *ppList, const QLIBSZLIST *other, uint32_t firstMode,
                       uint32_t otherMode, bool newList)
{
    const QLIBSZLIST *first = *ppList;
    std::vector<Entry> result;
    if (firstMode != QLIB_SZLIST_UNSORTED && otherMode != QLIB_SZLIST_UNSORTED) {
        MergeUnion(first, other, firstMode, result);
        return ApplyEntries(ppList, newList, result, firstMode, false);
    }
    if (firstMode != QLIB_SZLIST_UNSORTED) {
        AppendMissing(first, other, firstMode, result);
        // In place the list stays sorted; a new list keeps the appended order.
        return newList ? ApplyEntries(ppList, true, result, QLIB_SZLIST_UNSORTED, false)
                       : ApplyEntries(ppList, false, result, firstMode, true);
    }
    if (otherMode != QLIB_SZLIST_UNSORTED) {
        // Of the items in both, the other's stand, after the first's own in
        // place and before them in a new list.
        std::vector<Entry> own;
        for (uint32_t i = 0; i < first->nItem; ++i) {
            // The placeholder test comes first, so the first list's placeholders count as its own
            // items and are never searched for.
            if (IsPlaceholder(first, i) || Search(other, Text(first, i)) < 0) {
                own.push_back({first, i});
            }
        }
        std::vector<Entry> theirs;
        for (uint32_t j = 0; j < other->nItem; ++j) {
            if (!IsPlaceholder(other, j)) {
                theirs.push_back({other, j});
            }
        }
        // With x, a in the first list and a, b in the sorted other, own is x and theirs is a, b.
        // In place this gives x, a, b; a new list gets a, b, x.
        const std::vector<Entry> &front = newList ? theirs : own;
        const std::vector<Entry> &back = newList ? own : theirs;
        result.insert(result.end(), front.begin(), front.end());
        result.insert(result.end(), back.begin(), back.end());
        return ApplyEntries(ppList, newList, result, QLIB_SZLIST_UNSORTED, false);
    }
    std::unordered_set<std::string_view> present;
    for (uint32_t i = 0; i < first->nItem; ++i) {
        result.push_back({first, i});
        // Placeholders go to the result but not into the set, so they do not hide a real empty
        // text of the other list.
        if (!IsPlaceholder(first, i)) {
            present.insert(Text(first, i));
        }
    }
    for (uint32_t j = 0; j < other->nItem; ++j) {
        if (!IsPlaceholder(other, j) && present.count(Text(other, j)) == 0) {
            result.push_back({other, j});
        }
    }
    return ApplyEntries(ppList, newList, result, QLIB_SZLIST_UNSORTED, false);
}

}  // namespace

PQLIBSZLIST QLIBCSzListOr(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode)
{
    return CombineLists(ppList, other, mode, QLIB_SOURCE_FILE, __LINE__, UniteLists);
}
