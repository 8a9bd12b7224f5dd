/*
 * Maps the "guest ok" and "writeable" texts to an access type: yes/yes gives RW, yes/no RO and
 * no/no NA. The match is exact, so no/yes or "Yes" sets an error and gives -1.
 */
#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"

int KESTShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable)
{
    if (szGuestOk == nullptr || szWriteable == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    bool guest = strcmp(szGuestOk, "yes") == 0;
    bool writeable = strcmp(szWriteable, "yes") == 0;
    if (guest && writeable) {
        return KEST_SHARE_ACCESS_RW;
    }
    if (guest && strcmp(szWriteable, "no") == 0) {
        return KEST_SHARE_ACCESS_RO;
    }
    if (strcmp(szGuestOk, "no") == 0 && strcmp(szWriteable, "no") == 0) {
        return KEST_SHARE_ACCESS_NA;
    }
    QLIB_ERR_SET(QLIB_ERR_GENERAL);
    return -1;
}
