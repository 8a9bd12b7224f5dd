/*
 * Returns 1 when flags holds no state bit.
 */
#include "kest_share.h"

int ShareNoStateBits(uint32_t flags)
{
    return (flags & KEST_SHARE_STATE_BITS) == 0 ? 1 : 0;
}
