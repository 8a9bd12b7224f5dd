/*
 * Fetches the metadata of one space path through KESTSpaceMetaEnum and turns zero matches into an
 * error, so 0 means something was added to the list.
 */
#include "kest_space_list.h"
#include "qlib_err.h"

int KESTSpaceMetaGet(const char *szSpacePath, SPACE_META **ppList)
{
    if (szSpacePath == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_META_FILTER filter = {};
    filter.szSpacePath = szSpacePath;
    int found = KESTSpaceMetaEnum(&filter, ppList);
    if (found < 0) {
        return -1;
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_SECTION_EMPTY);
        return -1;
    }
    return 0;
}
