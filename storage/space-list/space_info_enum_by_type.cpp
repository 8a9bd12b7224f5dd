/*
 * Lists spaces by type alone, through a filter whose other fields stay null.
 */
#include "kest_space_list.h"

int KESTSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList)
{
    SPACE_FILTER filter{};
    filter.pSpaceTypeMask = &typeMask;
    return KESTSpaceInfoEnum(&filter, ppList);
}
