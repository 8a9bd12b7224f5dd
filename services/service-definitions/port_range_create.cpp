/*
 * Allocates a zeroed set, which is an empty one; null when memory runs out.
 */
#include <cstdlib>

#include "kest_service_conf.h"

QLIB_PORT_RANGE *QLIBPortRangeCreate(void)
{
    return static_cast<QLIB_PORT_RANGE *>(calloc(1, sizeof(QLIB_PORT_RANGE)));
}
