/*
 * Forwards to the HA library's HAGetHeartbeatIF, found by name.
 */
#include "ha_library.h"

int KESTHADlGetHeartbeatIF(char *szBuf, int cbBuf)
{
    return kest::disks::HaBridgeCall<int (*)(char *, int)>("HAGetHeartbeatIF", -1, szBuf, cbBuf);
}
