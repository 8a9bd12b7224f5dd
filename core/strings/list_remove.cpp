/*
 * Takes items out of a list by closing the gap in its offset table. The text's bytes are not given
 * back, only the four of the offset, which keeps the returned pointer readable after the removal.
 */
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

const char *QLIBCSzListRemove(PQLIBSZLIST list, int index)
{
    QLIB_ARG_CHECK(NULL != list, 0, nullptr);
    QLIB_ARG_CHECK(0 < list->nItem, 0, nullptr);
    QLIB_ARG_CHECK(0 <= index && index < (int)list->nItem, index, nullptr);

    uint32_t position = static_cast<uint32_t>(index);
    // The text stays where it is: only the offset goes.
    const char *text = Text(list, position);
    uint32_t *offsets = Offsets(list);
    memmove(offsets + position, offsets + position + 1, 4 * (list->nItem - position - 1));
    list->nItem -= 1;
    list->cbFree += 4;
    return text;
}

const char *QLIBCSzListPop(PQLIBSZLIST list)
{
    // An empty list yields index -1, but the item count is refused first.
    return QLIBCSzListRemove(list, list != nullptr ? static_cast<int>(list->nItem) - 1 : 0);
}

const char *QLIBCSzListShift(PQLIBSZLIST list)
{
    return QLIBCSzListRemove(list, 0);
}
