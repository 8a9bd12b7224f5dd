#ifndef KEST_SHARES_USBCOPY_KEYS_H
#define KEST_SHARES_USBCOPY_KEYS_H

// The settings keys of each source kind of the copy button.

namespace kest::shares::usbcopy {

struct Keys {
    const char *destination;  // in /etc/kestinfo.conf
    const char *device;       // in /tmp/usbdiskapplying
    const char *path;         // in /tmp/usbdiskapplying
};

// The keys of kind 1 or 2, else null.
const Keys *KeysOf(int kind);

}  // namespace kest::shares::usbcopy

#endif
