#ifndef KEST_SHARES_SHARE_FROM_SECTION_H
#define KEST_SHARES_SHARE_FROM_SECTION_H

// A share record from the pairs of one smb.conf share section, with the user
// lists cleaned by the caller's function.

#include <cstdint>
#include <functional>
#include <string>

#include "kest_share.h"

namespace kest::shares::share {

// Cleans one user list into `cleaned`: 0, or -1 when the list is unusable.
using ListCleaner = std::function<int(const char *list, std::string &cleaned)>;

// usbVolumes: the model's "support_usb_volume", which a build asks once.
KESTSHARE *RecordFromSection(const char *name, const QLIBSZHASH *section, const ListCleaner &clean,
                             bool usbVolumes);

// KESTShareNameFlagsGet with the model's setting given.
uint32_t NameFlags(const char *szName, bool usbVolumes);

}  // namespace kest::shares::share

#endif
