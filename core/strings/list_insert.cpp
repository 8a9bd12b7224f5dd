/*
 * Adds a text to a string list; push and unshift are inserts at the end and at the front. In a
 * sorted list the given index is ignored and the text goes where the order wants it, so the
 * returned position counts.
 */
#include <string>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

int QLIBCSzListInsert(PQLIBSZLIST *ppList, int index, const char *text)
{
    QLIB_ARG_CHECK(NULL != ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != *ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(0 <= index, index, -1);

    QLIBSZLIST *list = *ppList;
    std::string copy;
    text = Detached(list, text, copy);
    if (text == nullptr) {
        return -1;
    }
    uint32_t count = list->nItem;
    uint32_t position = static_cast<uint32_t>(index);
    if (SortModeOf(list->sortMode) != QLIB_SZLIST_UNSORTED) {
        int found = Search(list, text);
        // A miss comes back as the complement of the insertion point: -3 means position 2.
        position = static_cast<uint32_t>(found >= 0 ? found : ~found);
    }
    // Inserting at 5 into 2 items leaves a gap of 3: places 2 to 4 share the empty text, nItem
    // becomes 6 and four offsets take 16 bytes.
    uint64_t gap = position > count ? position - count : 0;
    size_t length = strlen(text);
    if (!Expand(ppList, length + 1 + 4 + 4 * gap)) {
        return -1;
    }
    // Expand may have replaced the block, so the old pointer must not be used.
    list = *ppList;
    uint32_t offset = CopyText(list, text, length);
    uint32_t *offsets = Offsets(list);
    if (position >= count) {
        for (uint32_t i = count; i < position; ++i) {
            offsets[i] = list->offEmpty;
        }
        list->nItem = position + 1;
    } else {
        memmove(offsets + position + 1, offsets + position, 4 * (count - position));
        list->nItem = count + 1;
    }
    offsets[position] = offset;
    list->cbFree -= static_cast<uint32_t>(4 * (1 + gap));
    return static_cast<int>(position);
}

int QLIBCSzListUnshift(PQLIBSZLIST *ppList, const char *text)
{
    return QLIBCSzListInsert(ppList, 0, text);
}

int QLIBCSzListPush(PQLIBSZLIST *ppList, const char *text)
{
    QLIB_ARG_CHECK(NULL != ppList, 0, -1);
    QLIB_ARG_CHECK(NULL != *ppList, 0, -1);
    return QLIBCSzListInsert(ppList, static_cast<int>((*ppList)->nItem), text);
}
