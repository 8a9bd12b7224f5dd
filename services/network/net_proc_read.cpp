/*
 * Parses the text of the kernel's interface and socket tables. Both readers take an open stream
 * and leave closing it to the caller, and neither stores more entries than the room it is given.
 */
#include "net_proc_read.h"

#include <algorithm>
#include <cstring>

namespace kest::services {

int NetDevRead(FILE *dev, KEST_NET_STAT *pTable, int nItem)
{
    char line[512];
    int count = 0;
    for (int header = 0; header < 2 && fgets(line, sizeof line, dev) != nullptr; ++header) {
    }
    // "  eth0: rx-bytes rx-packets errs drop fifo frame compressed multicast tx-bytes tx-packets
    // ..."
    while (count < nItem && fgets(line, sizeof line, dev) != nullptr) {
        // The split is at the colon, since the first counter may follow it with no space between.
        char *colon = strchr(line, ':');
        if (colon == nullptr) {
            continue;
        }
        *colon = '\0';
        const char *name = line + strspn(line, " \t");
        if (strstr(name, "mon.") != nullptr) {
            continue;
        }
        KEST_NET_STAT &record = pTable[count++];
        record.valid = 1;
        snprintf(record.szName, sizeof record.szName, "%s", name);
        long long rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
        // After the two receive counts, six columns are skipped: "100 2 0 0 0 0 0 0 300 4" gives
        // 100 and 2 received, 300 and 4 sent.
        sscanf(colon + 1, "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &rxBytes, &rxPackets,
               &txBytes, &txPackets);
        record.rxBytes = rxBytes;
        record.rxPackets = rxPackets;
        record.txBytes = txBytes;
        record.txPackets = txPackets;
    }
    return count;
}

void NetPortsUsedRead(FILE *sockets, int low, int high, int *pPorts, int room, int *pFound)
{
    int &found = *pFound;
    // After the header, one socket a line: "sl: local-address:port ...".
    char piece[1024];
    while (fgets(piece, sizeof piece, sockets) != nullptr) {
        unsigned port = 0;
        // The heading fails the scan, as it starts with no number. The port is hex: a local
        // address ending in :0016 gives 22.
        if (sscanf(piece, "%*d: %*64[0-9A-Fa-f]:%X", &port) != 1 || static_cast<long>(port) < low ||
            static_cast<long>(port) > high) {
            continue;
        }
        // The search covers the ports stored so far, including those from an earlier table.
        if (found < room &&
            std::find(pPorts, pPorts + found, static_cast<int>(port)) == pPorts + found) {
            pPorts[found++] = static_cast<int>(port);
        }
    }
}

}  // namespace kest::services
