/*
 * Collects the distinct local ports from low to high that the kernel's socket tables list, IPv4
 * first and then IPv6.
 */
#include <cerrno>
#include <cstdio>
#include <syslog.h>

#include "kest_net_probe.h"
#include "net_proc_read.h"
#include "qlib_err.h"
#include "qlib_log.h"

// *pCount is the room in pPorts on entry and the number found on return; protocol 1 means TCP and
// any other value UDP.
int QLIBNetGetPortUsedInRange(int *pPorts, int *pCount, int low, int high, int protocol)
{
    if (pPorts == nullptr || pCount == nullptr || *pCount < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int room = *pCount;
    int found = 0;
    const char *tables[2] = {"/proc/net/udp", "/proc/net/udp6"};
    if (protocol == 1) {
        tables[0] = "/proc/net/tcp";
        tables[1] = "/proc/net/tcp6";
    }
    // found carries over between the tables, so a port open in both families is listed once.
    for (const char *table : tables) {
        FILE *sockets = fopen(table, "re");
        if (sockets == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to open [%s], errno=[%d/%m]", table, errno);
            continue;
        }
        kest::services::NetPortsUsedRead(sockets, low, high, pPorts, room, &found);
        fclose(sockets);
    }
    *pCount = found;
    return 0;
}
