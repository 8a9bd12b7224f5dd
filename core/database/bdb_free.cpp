/*
 * Gives a block back to the C heap; it must come from malloc or its kin, and null does nothing.
 */
#include <cstdlib>

#include "qlib_bdb.h"

void QLIBCBdbFree(void *pData)
{
    free(pData);
}
