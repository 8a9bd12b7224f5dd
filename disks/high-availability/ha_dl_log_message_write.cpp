/*
 * Forwards a log message to the HA library's HALogMessageWrite, arguments unchanged.
 */
#include "ha_library.h"

int KESTHADlLogMessageWrite(int category, int level, const char *szText, const char *szUser)
{
    return kest::disks::HaBridgeCall<int (*)(int, int, const char *, const char *)>(
        "HALogMessageWrite", -1, category, level, szText, szUser);
}
