/*
 * Releases a share record, which is one malloc block; null is allowed.
 */
#include <cstdlib>

#include "kest_share.h"

void KESTShareFree(KESTSHARE *pShare)
{
    free(pShare);
}
