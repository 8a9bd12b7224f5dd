/*
 * Passes both strings in order to the HA library's KESTHASpaceCreate, answering -1 when it cannot
 * be called.
 */
#include "ha_library.h"

int KESTHADlSpaceCreate(const char *szFirst, const char *szSecond)
{
    return kest::disks::HaBridgeCall<int (*)(const char *, const char *)>("KESTHASpaceCreate", -1,
                                                                          szFirst, szSecond);
}
