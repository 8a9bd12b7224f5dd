/*
 * Turns an access type back into the two texts that KESTShareFTypeGetFromConf reads.
 */
#include <cstdio>

#include "kest_share.h"
#include "qlib_err.h"

int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk,
                        int cbWriteable)
{
    // Each buffer needs 4 bytes or more, "yes" and its NUL, so snprintf below never cuts a text.
    if (fType <= 0 || szGuestOk == nullptr || szWriteable == nullptr || cbGuestOk <= 3 ||
        cbWriteable <= 3) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *guest;
    const char *writeable;
    // The order of the tests decides when several bits are set: NA together with RW gives no/no.
    if (fType & KEST_SHARE_ACCESS_NA) {
        guest = "no";
        writeable = "no";
    } else if (fType & KEST_SHARE_ACCESS_RW) {
        guest = "yes";
        writeable = "yes";
    } else if (fType & KEST_SHARE_ACCESS_RO) {
        guest = "yes";
        writeable = "no";
    } else {
        QLIB_ERR_SET(QLIB_ERR_BAD_SHARE_FTYPE);
        return -1;
    }
    snprintf(szGuestOk, static_cast<size_t>(cbGuestOk), "%s", guest);
    snprintf(szWriteable, static_cast<size_t>(cbWriteable), "%s", writeable);
    return 0;
}
