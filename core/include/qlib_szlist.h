#ifndef KEST_CORE_QLIB_SZLIST_H
#define KEST_CORE_QLIB_SZLIST_H

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

// A list of strings in one heap block: a six-word header, the item offsets
// growing upwards after it and the texts packed downwards from the block's
// end. Every field is 32-bit and every reference is an offset from the
// block's start, so the block is the same on every host, can move without
// re-pointing and is stored in databases as it is.
//
// The block's last byte is always 0: the shared empty text. An item that
// refers to it is a placeholder (reads as "", most operations skip it).
// Removed and replaced texts stay counted as used until the list is cleared.
//
// Operations that may grow the block take the address of the caller's
// pointer and update it; every text read from the list before is then
// invalid.
typedef struct QLIBSZLIST {
    uint32_t cbAlloc;    // bytes of the whole block, at least 512
    uint32_t nItem;      // items in use
    uint32_t cbFree;     // bytes between the item offsets and the lowest text
    uint32_t sortMode;   // QLIB_SZLIST_UNSORTED, _SORTED or _CASE_SORTED
    uint32_t offLowest;  // lowest byte used by texts (cbAlloc when none)
    uint32_t offEmpty;   // the block's last byte: the shared empty text
    // uint32_t offItem[nItem] follows
} QLIBSZLIST, *PQLIBSZLIST;

#ifdef __cplusplus
static_assert(sizeof(QLIBSZLIST) == 24, "the header is six words");
static_assert(offsetof(QLIBSZLIST, nItem) == 4 && offsetof(QLIBSZLIST, cbFree) == 8 &&
                  offsetof(QLIBSZLIST, sortMode) == 12 && offsetof(QLIBSZLIST, offLowest) == 16 &&
                  offsetof(QLIBSZLIST, offEmpty) == 20,
              "header fields in their stored order");
#endif

// Sort modes. Duplicates are allowed in every mode.
#define QLIB_SZLIST_UNSORTED 0x0
#define QLIB_SZLIST_SORTED 0x1        // byte order (strcmp)
#define QLIB_SZLIST_CASE_SORTED 0x10  // QLIBCUnicodeUTF8StrCaseCmp
// QLIBCSzListOr / QLIBCSzListAnd: build a new list, leave both inputs alone.
#define QLIB_SZLIST_NEW_LIST 0x1000

QLIB_BEGIN_DECLS

// The item count and item i, as every caller reads them (item i is null when
// i is out of range; no error is set).
static inline int QLIBCSzListCount(const QLIBSZLIST *list)
{
    return list ? (int)list->nItem : 0;
}
static inline const char *QLIBCSzListItem(const QLIBSZLIST *list, int index)
{
    if (list == NULL || index < 0 || (uint32_t)index >= list->nItem) {
        return NULL;
    }
    const uint32_t *offsets = (const uint32_t *)(const void *)(list + 1);
    return (const char *)list + offsets[index];
}

// A new empty unsorted list of max(size, 512) bytes, or null (QLIB_ERR_OUT_OF_MEMORY).
PQLIBSZLIST QLIBCSzListAlloc(int size);
void QLIBCSzListFree(PQLIBSZLIST list);
// Drops every item and every text; the block and the sort mode stay.
void QLIBCSzListClear(PQLIBSZLIST list);

// The text of item index, or null (QLIB_ERR_BAD_PARAMETER).
const char *QLIBCSzListGet(const QLIBSZLIST *list, int index);

// Copies text in and returns the index where it stands, or -1. A sorted list
// puts it in its sorted place whatever the index; an unsorted one shifts the
// later items up, or appends at exactly the index, filling a gap with
// placeholders.
int QLIBCSzListInsert(PQLIBSZLIST *ppList, int index, const char *text);
int QLIBCSzListUnshift(PQLIBSZLIST *ppList, const char *text);
int QLIBCSzListPush(PQLIBSZLIST *ppList, const char *text);

// Removes an item and returns its text, which stays readable until the list
// next changes; null (QLIB_ERR_BAD_PARAMETER) for an empty list or an index out of range.
const char *QLIBCSzListRemove(PQLIBSZLIST list, int index);
const char *QLIBCSzListPop(PQLIBSZLIST list);
const char *QLIBCSzListShift(PQLIBSZLIST list);

// Replaces the text of item index and returns the index where it then stands
// (a sorted list is re-sorted), or -1.
int QLIBCSzListSet(PQLIBSZLIST *ppList, int index, const char *text);
// Changing to a sorted mode other than the present one drops the placeholders
// and sorts; mode 0 keeps the present order.
void QLIBCSzListSetSortMode(PQLIBSZLIST list, int mode);
// Drops every placeholder, keeping the order of the rest.
void QLIBCSzListCompact(PQLIBSZLIST list);

// The index of the first item equal to text by byte order (a case-sorted
// list is refused with QLIB_ERR_BAD_PARAMETER) or by QLIBCUnicodeUTF8StrCaseCmp (a
// byte-sorted list is refused); -1 when absent, with no error set.
int QLIBCSzListFind(const QLIBSZLIST *list, const char *text);
int QLIBCSzListCaseFind(const QLIBSZLIST *list, const char *text);

// Writes the items joined by sep into the caller's allocated buffer (grown to
// exactly the result when smaller). Returns the sum of every item's length
// plus the separator's, plus one; 0 for an empty list (buffer untouched); -1.
int QLIBCSzListJoin(const QLIBSZLIST *list, const char *sep, char **ppBuf, int *pcbBuf);

// Union and intersection with other. With QLIB_SZLIST_NEW_LIST the result is
// a new list; with 0 *ppList is changed (and may move) and returned. Null on
// failure; two sorted lists of different modes are refused (QLIB_ERR_BAD_PARAMETER).
PQLIBSZLIST QLIBCSzListOr(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode);
PQLIBSZLIST QLIBCSzListAnd(PQLIBSZLIST *ppList, const QLIBSZLIST *other, int mode);

QLIB_END_DECLS

#endif
