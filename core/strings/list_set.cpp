/*
 * Replaces an item, changes a list's sort mode and drops placeholders. Both setters restore the
 * order that sortMode promises, since searches in a sorted list rely on it.
 */
#include <string>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

int QLIBCSzListSet(PQLIBSZLIST *ppList, int index, const char *text)
{
    QLIB_ARG_CHECK(NULL != ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != *ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(0 <= index && index < (int)(*ppList)->nItem, index, -1);

    QLIBSZLIST *list = *ppList;
    std::string copy;
    text = Detached(list, text, copy);
    if (text == nullptr) {
        return -1;
    }
    uint32_t position = static_cast<uint32_t>(index);
    size_t length = strlen(text);
    char *old = reinterpret_cast<char *>(list) + Offsets(list)[position];
    // A placeholder has length 0, so only an empty text is written in place there and the empty
    // byte it shares with others stays zero.
    if (length <= strlen(old)) {
        memcpy(old, text, length + 1);
    } else {
        if (!Expand(ppList, length + 1)) {
            return -1;
        }
        list = *ppList;
        Offsets(list)[position] = CopyText(list, text, length);
    }

    switch (SortModeOf(list->sortMode)) {
    case QLIB_SZLIST_SORTED:
        // Sorting can move the item, so its index is looked up again and may differ from the one
        // passed in.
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
        // The new mode is set before sorting because Sort gets only the list. Placeholders stay
        // removed even if the sort fails.
        list->sortMode = wanted;
        if (!Sort(list)) {
            list->sortMode = before;  // still in the order it claims
        }
        return;
    }
    list->sortMode = wanted;
}

void QLIBCSzListCompact(PQLIBSZLIST list)
{
    if (list == nullptr) {
        return;
    }
    uint32_t *offsets = Offsets(list);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list->nItem; ++i) {
        // Placeholders are recognised by their offset, not by their text. Dropping 2 of 5 items
        // moves three offsets together and frees 8 bytes.
        if (offsets[i] != list->offEmpty) {
            offsets[kept++] = offsets[i];
        }
    }
    list->cbFree += 4 * (list->nItem - kept);
    list->nItem = kept;
}
