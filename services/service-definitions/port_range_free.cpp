/*
 * Frees the nodes before the set that points to them; null is ignored.
 */
#include <cstdlib>

#include "kest_service_conf.h"

void QLIBPortRangeFree(QLIB_PORT_RANGE *pSet)
{
    if (pSet == nullptr) {
        return;
    }
    KESTServiceConfPortListFree(pSet->first);
    free(pSet);
}
