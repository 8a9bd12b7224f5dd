/*
 * Turns one global recycle bin setting into a flag on home and on each listed share, then drops
 * the old key.
 */
#include "kest_share_change.h"
#include "qlib_file.h"
#include "qlib_szlist.h"

int KESTShareRecycleBinConfUpgrade(void)
{
    if (QLIBCFileCheckKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_OLD_RECYCLE, "yes", 0) == 1) {
        PQLIBSZLIST list = QLIBCSzListAlloc(1024);
        if (list == nullptr || KESTShareEnum(&list, KEST_SHARE_TYPE_ALL) < 0 ||
            KESTShareRecycleBinSet("home", 1) != 0) {
            QLIBCSzListFree(list);
            return -1;
        }
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            if (KESTShareRecycleBinSet(QLIBCSzListItem(list, i), 1) != 0) {
                QLIBCSzListFree(list);
                return -1;
            }
        }
        QLIBCSzListFree(list);
    }
    // Removed last: a failure above returns with the key in place, so the next call goes through
    // all shares again.
    QLIBCFileRemoveKey(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_OLD_RECYCLE);
    return 0;
}
