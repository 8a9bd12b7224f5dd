/*
 * Tells the reserved smb.conf sections, matched without regard to case, from shares; "homes" is
 * not reserved and counts as a share.
 */
#include <initializer_list>
#include <strings.h>

#include "kest_share.h"
#include "qlib_err.h"

int KESTShareSectionTypeGet(const char *szName)
{
    if (szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const char *reserved : {"global", "home", "printers"}) {
        if (strcasecmp(szName, reserved) == 0) {
            return KEST_SHARE_SECTION_RESERVED;
        }
    }
    return KEST_SHARE_SECTION_SHARE;
}
