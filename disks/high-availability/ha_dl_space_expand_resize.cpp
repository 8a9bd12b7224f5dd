/*
 * Passes both strings in order to the HA library's KESTHASpaceExpandResize; -1 also stands for a
 * call never made.
 */
#include "ha_library.h"

int KESTHADlSpaceExpandResize(const char *szFirst, const char *szSecond)
{
    return kest::disks::HaBridgeCall<int (*)(const char *, const char *)>("KESTHASpaceExpandResize",
                                                                          -1, szFirst, szSecond);
}
