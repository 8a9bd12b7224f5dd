/*
 * Appends the hidden folder names to a list the caller has already created.
 */
#include "ea_hidden_names.h"
#include "kest_ea.h"
#include "qlib_err.h"

int EAHiddenDirListGet(PQLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const char *name : kest::shares::ea::kHiddenDirs) {
        // On failure, names already pushed are not taken back out here.
        if (QLIBCSzListPush(ppList, name) < 0) {
            return -1;
        }
    }
    return 0;
}
