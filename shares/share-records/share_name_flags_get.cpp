#include <initializer_list>
#include <strings.h>

#include "kest_share.h"
#include "qlib_info.h"
#include "services_seam.h"

uint32_t KESTShareNameFlagsGet(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    uint32_t flags = 0;
    if (kest::shares::servicesCalls.KESTServiceIdGet(szName) > 0) {
        flags |= KEST_SHARE_SERVICE;
    }
    if (QLIBCConfIsSupported("support_usb_volume")) {
        flags |= KEST_SHARE_EDIT_ACL;
    }
    for (const char *media : {"photo", "video", "music", "homes"}) {
        if (strcasecmp(szName, media) == 0) {
            flags |= KEST_SHARE_MEDIAINDEX;
        }
    }
    return flags;
}
