/*
 * Looks a text up through Search in a byte-sorted list and by a linear scan in an unsorted one; a
 * case-sorted list is refused.
 */
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

int QLIBCSzListFind(const QLIBSZLIST *list, const char *text)
{
    QLIB_ARG_CHECK(NULL != list, 0, -1);
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    uint32_t mode = SortModeOf(list->sortMode);
    QLIB_ARG_CHECK(QLIB_SZLIST_CASE_SORTED != mode, mode, -1);

    if (mode == QLIB_SZLIST_SORTED) {
        int found = Search(list, text);
        return found < 0 ? -1 : FirstEqual(list, text, found);
    }
    return LinearFind(list, text, QLIB_SZLIST_SORTED);
}
