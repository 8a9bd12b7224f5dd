/*
 * Forwards to the HA library's KESTDrbdNameGet; the type spelled here must match it.
 */
#include "ha_library.h"

int KESTHADlDrbdNameGet(const char *szSpace, char *szBuf, int cbBuf)
{
    return kest::disks::HaBridgeCall<int (*)(const char *, char *, int)>("KESTDrbdNameGet", -1,
                                                                         szSpace, szBuf, cbBuf);
}
