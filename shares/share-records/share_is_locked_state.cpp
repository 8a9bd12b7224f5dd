/*
 * The state bits must equal KEST_SHARE_ENC_LOCKED exactly; flags outside them are ignored.
 */
#include "kest_share.h"

int ShareIsLockedState(uint32_t flags)
{
    return (flags & KEST_SHARE_STATE_BITS) == KEST_SHARE_ENC_LOCKED ? 1 : 0;
}
