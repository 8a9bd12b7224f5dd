/*
 * Names a share's state from its flags.
 */
#include "kest_share.h"

const char *ShareStatusStringGet(uint32_t flags)
{
    if (ShareNoStateBits(flags)) {
        return "normal";
    }
    // Some state bit is set here, so "other" also covers states that are not about encryption.
    switch (flags & KEST_SHARE_ENC_MASK) {
    case KEST_SHARE_ENC_LOCKED:
        return "encrypt";
    case KEST_SHARE_ENC_DECRYPTED:
        return "decrypt";
    default:
        return "other";
    }
}
