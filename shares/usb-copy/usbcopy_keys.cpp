/*
 * Maps a copy source kind to its settings keys.
 */
#include "usbcopy_keys.h"

#include "kest_usbcopy.h"

namespace kest::shares::usbcopy {

const Keys *KeysOf(int kind)
{
    // Static storage keeps the returned pointers valid for good; callers must not free them.
    static const Keys kUsb = {"usbcopyfolder", "usbcopydev", "usbcopypath"};
    static const Keys kSd = {"sdcopyfolder", "sdcopydev", "sdcopypath"};
    switch (kind) {
    case KEST_USBCOPY_USB:
        return &kUsb;
    case KEST_USBCOPY_SD:
        return &kSd;
    default:
        return nullptr;
    }
}

}  // namespace kest::shares::usbcopy
