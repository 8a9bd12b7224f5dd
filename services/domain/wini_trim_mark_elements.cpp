#include "qlib_err.h"
#include "wini.h"

// The configuration reader returns commented-out pairs as keys beginning
// with "#" or ";"; written back as pairs they would become live settings.
int WINITrimMarkElements(PQLIBSZHASH pHash)
{
    QLIB_ARG_CHECK(NULL != pHash, 0, -1);
    if (QLIBCSzHashCount(pHash) == 0) {
        return 0;
    }
    PQLIBSZLIST keys = QLIBCSzListAlloc(512);
    if (keys == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (QLIBCSzHashEnumKey(pHash, &keys) < 0) {
        QLIBCSzListFree(keys);
        return -1;
    }
    int removed = 0;
    for (int i = 0; i < QLIBCSzListCount(keys); ++i) {
        const char *key = QLIBCSzListItem(keys, i);
        if ((key[0] == '#' || key[0] == ';') && QLIBCSzHashRemoveKey(pHash, key) != nullptr) {
            ++removed;
        }
    }
    QLIBCSzListFree(keys);
    return removed;
}
