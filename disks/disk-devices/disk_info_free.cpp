/*
 * Releases a block from KESTDiskInfoGet, which allocates it with calloc.
 */
#include <cstdlib>

#include "kest_disk.h"

void KESTDiskInfoFree(KEST_DISK_INFO *pInfo)
{
    free(pInfo);
}
