/*
 * Fills the caller's table from /proc/net/dev and returns how many entries were read, sorted by
 * name.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kest_net_probe.h"
#include "net_proc_read.h"
#include "qlib_err.h"

int QLIBNetStatGetAll(KEST_NET_STAT *pTable, int nItem)
{
    if (pTable == nullptr || nItem <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *dev = fopen("/proc/net/dev", "re");
    if (dev == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int count = kest::services::NetDevRead(dev, pTable, nItem);
    // The stream's error flag is gone after fclose, so it is fetched first; it tells a read error
    // from a plain end of file.
    bool failed = ferror(dev) != 0;
    fclose(dev);
    if (failed) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // The order is by bytes, not by number: eth10 comes before eth2.
    std::sort(pTable, pTable + count, [](const KEST_NET_STAT &a, const KEST_NET_STAT &b) {
        return strcmp(a.szName, b.szName) < 0;
    });
    return count;
}
