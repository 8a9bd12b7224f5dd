/*
 * Tests a share against a mask of kinds and returns 0 as soon as one selected kind fits. A result
 * of -1 means either no match or bad arguments, and only the latter sets an error code.
 */
#include "kest_share.h"
#include "qlib_err.h"
#include "share-records/share_volume_kind.h"

int KESTShareDBTypeMatched(const KESTSHARE *pShare, int typeMask)
{
    if (pShare == nullptr || typeMask < 1 || typeMask > KEST_SHARE_TYPE_ALL) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    using namespace kest::shares::share;
    bool usb = IsWholeUsbVolume(pShare->szPath);
    bool esata = IsOnEsata(pShare->szPath);
    uint32_t state = pShare->flags & KEST_SHARE_ENC_MASK;
    // The locked state is not looked at here, and a USB or eSATA share may also match by its
    // encryption state.
    bool normal = !usb && !esata && (pShare->flags & KEST_SHARE_ENC_DECRYPTED) == 0;
    struct Kind {
        int bit;
        bool is;
    };
    const Kind kinds[] = {
        {KEST_SHARE_TYPE_NORMAL, normal},
        {KEST_SHARE_TYPE_USB, usb},
        {KEST_SHARE_TYPE_ESATA, esata},
        {KEST_SHARE_TYPE_ENC_LOCKED, state == KEST_SHARE_ENC_LOCKED},
        {KEST_SHARE_TYPE_ENC_DECRYPTED, state == KEST_SHARE_ENC_DECRYPTED},
    };
    for (const Kind &kind : kinds) {
        if ((typeMask & kind.bit) && kind.is) {
            return 0;
        }
    }
    return -1;
}
