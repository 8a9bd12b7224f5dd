/*
 * Returns the text of one item, or null when the index is outside the list.
 */
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

const char *QLIBCSzListGet(const QLIBSZLIST *list, int index)
{
    QLIB_ARG_CHECK(NULL != list, 0, nullptr);
    QLIB_ARG_CHECK(0 <= index && index < (int)list->nItem, index, nullptr);
    return kest::core::Text(list, static_cast<uint32_t>(index));
}
