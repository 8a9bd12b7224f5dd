#ifndef KEST_CORE_SZLIST_BLOCK_H
#define KEST_CORE_SZLIST_BLOCK_H

// The list block's inner workings shared by the list_*.cpp sources.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qlib_szlist.h"

namespace kest::core {

constexpr uint32_t kHeaderBytes = sizeof(QLIBSZLIST);
constexpr uint32_t kMinBlockBytes = 512;

inline uint32_t *Offsets(QLIBSZLIST *list)
{
    return reinterpret_cast<uint32_t *>(list + 1);
}
inline const uint32_t *Offsets(const QLIBSZLIST *list)
{
    return reinterpret_cast<const uint32_t *>(list + 1);
}
inline const char *Text(const QLIBSZLIST *list, uint32_t index)
{
    return reinterpret_cast<const char *>(list) + Offsets(list)[index];
}
inline bool IsPlaceholder(const QLIBSZLIST *list, uint32_t index)
{
    return Offsets(list)[index] == list->offEmpty;
}
inline bool Contains(const QLIBSZLIST *list, const char *p)
{
    const char *start = reinterpret_cast<const char *>(list);
    return p >= start && p < start + list->cbAlloc;
}
// The only sort modes: byte order wins when both bits are given.
inline uint32_t SortModeOf(uint32_t mode)
{
    if (mode & QLIB_SZLIST_SORTED) {
        return QLIB_SZLIST_SORTED;
    }
    return (mode & QLIB_SZLIST_CASE_SORTED) ? QLIB_SZLIST_CASE_SORTED : QLIB_SZLIST_UNSORTED;
}

// A text that lies inside the list would not survive the block moving: it
// is copied into `copy` first. The text to use, or null (QLIB_ERR_OUT_OF_MEMORY).
const char *Detached(const QLIBSZLIST *list, const char *text, std::string &copy);

// Makes at least `need` free bytes, doubling the block (and re-packing its
// texts) as often as that takes. false (QLIB_ERR_OUT_OF_MEMORY) leaves the list as it was.
bool Expand(PQLIBSZLIST *ppList, uint64_t need);
// Copies a text below the lowest text; the room must be there. Its offset.
uint32_t CopyText(QLIBSZLIST *list, const char *text, size_t length);

// One item of a list being rebuilt: item `index` of `source`.
struct Entry {
    const QLIBSZLIST *source;
    uint32_t index;
};
// Makes the entries the list's items in their order. Entries of the list
// itself keep their texts; the texts of other lists are copied in. false
// (QLIB_ERR_OUT_OF_MEMORY) leaves the list as it was.
bool Rebuild(PQLIBSZLIST *ppList, const std::vector<Entry> &entries);

// Ends a union or intersection: the entries become a new list of the mode,
// or the items of *ppList (sorted afterwards when asked). The result, or null.
PQLIBSZLIST ApplyEntries(PQLIBSZLIST *ppList, bool newList, const std::vector<Entry> &entries,
                         uint32_t mode, bool sortAfter);

// A union or intersection: the operands are checked (a list, another list,
// and sort modes that agree unless one is unsorted), then combine makes the
// result from the first list's and the other's modes. A refusal is logged
// with its check's own text, as QLIB_ARG_CHECK logs it, and running out of
// memory is QLIB_ERR_OUT_OF_MEMORY; both at the caller's file and line. The
// result, or null.
using ListCombine = PQLIBSZLIST (*)(PQLIBSZLIST *ppList, const QLIBSZLIST *other,
                                    uint32_t firstMode, uint32_t otherMode, bool newList);
PQLIBSZLIST CombineLists(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode, const char *file,
                         int line, ListCombine combine);

// <0, 0, >0 by the mode's comparison; a failed case comparison is "before".
int Compare(uint32_t mode, const char *a, const char *b);
// Binary search by the list's own mode: an index of an equal item, or the bitwise
// complement of the insertion point.
int Search(const QLIBSZLIST *list, const char *text);
// The first of the items equal to text, given one found equal item.
int FirstEqual(const QLIBSZLIST *list, const char *text, int found);
// The first item equal by the mode's comparison, placeholders skipped; -1.
int LinearFind(const QLIBSZLIST *list, const char *text, uint32_t mode);
// Sorts the items by the list's mode (stable). false (QLIB_ERR_OUT_OF_MEMORY) when the work
// array cannot be had.
bool Sort(QLIBSZLIST *list);

}  // namespace kest::core

#endif
