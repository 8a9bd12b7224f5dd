/*
 * Derives a share's attribute flags from its name and from whether USB volumes are supported. The
 * public function reads that support from the configuration, while NameFlags takes it from its
 * caller.
 */
#include <initializer_list>
#include <strings.h>

#include "kest_share.h"
#include "qlib_info.h"
#include "service_share_lookups.h"
#include "share-db/share_from_section.h"

uint32_t kest::shares::share::NameFlags(const char *szName, bool usbVolumes)
{
    uint32_t flags = 0;
    if (kest::shares::services::KESTServiceIdGet(szName) > 0) {
        flags |= KEST_SHARE_SERVICE;
    }
    if (usbVolumes) {
        flags |= KEST_SHARE_EDIT_ACL;
    }
    // Whole names are compared without regard to case, so "Photo" matches and "photos" does not.
    for (const char *media : {"photo", "video", "music", "homes"}) {
        if (strcasecmp(szName, media) == 0) {
            flags |= KEST_SHARE_MEDIAINDEX;
        }
    }
    return flags;
}

uint32_t KESTShareNameFlagsGet(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    return kest::shares::share::NameFlags(szName, QLIBCConfIsSupported("support_usb_volume") != 0);
}
