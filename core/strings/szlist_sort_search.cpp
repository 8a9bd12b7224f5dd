// The orders of the list block and the searches that rely on them.

#include <algorithm>
#include <new>
#include <vector>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "qlib_unicode.h"
#include "szlist_block.h"

namespace kest::core {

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
    if (from != Offsets(list)) {
        std::copy(from, from + count, Offsets(list));
    }
    return true;
}

}  // namespace kest::core
