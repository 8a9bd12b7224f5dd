/*
 * Fills the caller's table with the byte and packet counters of the network interfaces listed in
 * /proc/net/dev, sorted by name. Each line is cut at its colon into a name and its counters;
 * reading stops when the table is full or the file ends.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kest_net_probe.h"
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
    char line[512];
    int count = 0;
    // The first two lines are column titles, not interfaces.
    for (int header = 0; header < 2 && fgets(line, sizeof line, dev) != nullptr; ++header) {
    }
    // "  eth0: rx-bytes rx-packets errs drop fifo frame compressed multicast tx-bytes tx-packets ..."
    while (count < nItem && fgets(line, sizeof line, dev) != nullptr) {
        char *colon = strchr(line, ':');
        if (colon == nullptr) {
            continue;
        }
        *colon = '\0';
        const char *name = line + strspn(line, " \t");
        // Interfaces with "mon." anywhere in their name are left out and take no table entry.
        if (strstr(name, "mon.") != nullptr) {
            continue;
        }
        KEST_NET_STAT &record = pTable[count++];
        record.valid = 1;
        snprintf(record.szName, sizeof record.szName, "%s", name);
        long long rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
        // Six receive columns, errs to multicast, are skipped to reach the transmit pair. Counters
        // that cannot be parsed stay 0 from their initial values.
        sscanf(colon + 1, "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &rxBytes, &rxPackets,
               &txBytes, &txPackets);
        record.rxBytes = rxBytes;
        record.rxPackets = rxPackets;
        record.txBytes = txBytes;
        record.txPackets = txPackets;
    }
    // Must be asked before fclose, after which the stream may not be used.
    bool failed = ferror(dev) != 0;
    fclose(dev);
    if (failed) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // Byte order, not numeric order: "eth10" comes before "eth2".
    std::sort(pTable, pTable + count, [](const KEST_NET_STAT &a, const KEST_NET_STAT &b) {
        return strcmp(a.szName, b.szName) < 0;
    });
    return count;
}
