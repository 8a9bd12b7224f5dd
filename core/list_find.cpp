/*
 * Looks up a text in a string list, by binary search when the list is sorted and item by item when
 * it is not. Search takes its comparison from the list's own sort mode, so the offsets must really
 * be in the order that mode claims. A hit may land anywhere in a run of equal items, and
 * FirstEqual then walks back to the run's start.
 */
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "qlib_unicode.h"
#include "szlist_block.h"

namespace kest::szlist {

int Compare(uint32_t mode, const char *a, const char *b)
{
    if (mode == QLIB_SZLIST_CASE_SORTED) {
        int result = QLIBCUnicodeUTF8StrCaseCmp(a, b);
        return result == -2 ? -1 : result;
    }
    return strcmp(a, b);
}

int Search(const QLIBSZLIST *list, const char *text)
{
    uint32_t mode = SortModeOf(list->sortMode);
    int lo = 0;
    int hi = static_cast<int>(list->nItem) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        const char *probe = Text(list, static_cast<uint32_t>(mid));
        int order;
        if (mode == QLIB_SZLIST_CASE_SORTED) {
            order = QLIBCUnicodeUTF8StrCaseCmp(text, probe);
            if (order == -2) {
                break;  // no order for a text that is not UTF-8: insert it here
            }
        } else {
            order = strcmp(text, probe);
        }
        if (order < 0) {
            hi = mid - 1;
        } else if (order > 0) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    // The complement is negative even for position 0, so a miss still tells where the text
    // belongs: looking for c in {b, d} ends with lo 1 and returns -2, and ~(-2) is 1.
    return ~lo;
}

// The first of the equal items around a found one.
int FirstEqual(const QLIBSZLIST *list, const char *text, int found)
{
    uint32_t mode = SortModeOf(list->sortMode);
    while (found > 0 && Compare(mode, Text(list, static_cast<uint32_t>(found - 1)), text) == 0) {
        --found;
    }
    return found;
}

int LinearFind(const QLIBSZLIST *list, const char *text, uint32_t mode)
{
    for (uint32_t i = 0; i < list->nItem; ++i) {
        if (!IsPlaceholder(list, i) && Compare(mode, Text(list, i), text) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace kest::szlist

using namespace kest::szlist;

int QLIBCSzListFind(const QLIBSZLIST *list, const char *text)
{
    QLIB_ARG_CHECK(NULL != list, 0, -1);
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    uint32_t mode = SortModeOf(list->sortMode);
    // Byte comparison would steer a binary search wrong in a case-sorted list, so that mode is
    // refused.
    QLIB_ARG_CHECK(QLIB_SZLIST_CASE_SORTED != mode, mode, -1);

    if (mode == QLIB_SZLIST_SORTED) {
        int found = Search(list, text);
        return found < 0 ? -1 : FirstEqual(list, text, found);
    }
    // The sorted mode passed here only selects strcmp; the list itself is unsorted.
    return LinearFind(list, text, QLIB_SZLIST_SORTED);
}
