/*
 * Releases a table that QLIBNetStatInit took from calloc; null does nothing.
 */
#include <cstdlib>

#include "kest_net_probe.h"

void QLIBNetStatFree(KEST_NET_STAT *pTable)
{
    free(pTable);
}
