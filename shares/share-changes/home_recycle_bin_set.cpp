/*
 * Stores the home recycle switch; any non-zero value becomes "yes".
 */
#include "kest_share_change.h"
#include "qlib_info.h"

int KESTHomeRecycleBinSet(int blEnable)
{
    return QLIBCINFOSetKeyValue(KEST_SHARE_KEY_HOME_RECYCLE, blEnable ? "yes" : "no");
}
