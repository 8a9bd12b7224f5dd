/*
 * Turns a host name into address texts with their families. getaddrinfo is asked first, and its
 * IPv4 and IPv6 results fill the caller's records in the order given. NetBIOS is asked only when
 * that gave a count of zero and NetbiosAsksAbout accepts the name.
 */
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>

#include "kest_net_probe.h"
#include "netbios_lookup.h"

namespace {

// The family picks the sockaddr layout, so callers pass only AF_INET or AF_INET6 entries.
const void *AddressOf(const addrinfo *ai)
{
    if (ai->ai_family == AF_INET) {
        return &reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr;
    }
    return &reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr;
}

}  // namespace

int QLIBNetGetHostAddrWithPort(const char *szHost, int port, KEST_NET_HOST_ADDR *pAddrs, int max,
                               int countAll)
{
    if (szHost == nullptr) {
        return 0;
    }
    // With max at 0 no record is written, so a null pAddrs can be used for counting.
    if (pAddrs == nullptr || max < 0) {
        max = 0;
    }
    if (max > 0) {
        memset(pAddrs, 0, sizeof *pAddrs * static_cast<size_t>(max));
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps getaddrinfo from listing an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    std::string service = std::to_string(port);
    addrinfo *found = nullptr;
    int count = 0;
    if (getaddrinfo(szHost, port != -1 ? service.c_str() : nullptr, &hints, &found) == 0) {
        for (addrinfo *ai = found; ai != nullptr; ai = ai->ai_next) {
            if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) {
                continue;
            }
            // Past the last record, countAll goes on counting: five addresses with max 2 return 5
            // but fill 2, and without it return 2.
            if (count >= max) {
                if (!countAll) {
                    break;
                }
                ++count;
                continue;
            }
            KEST_NET_HOST_ADDR &record = pAddrs[count];
            if (inet_ntop(ai->ai_family, AddressOf(ai), record.szAddr, sizeof record.szAddr)) {
                record.family = ai->ai_family;
                ++count;
            }
        }
        freeaddrinfo(found);
    }
    if (count > 0 || !kest::services::NetbiosAsksAbout(szHost)) {
        return count;
    }
    for (const std::string &address : kest::services::NetbiosLookup(szHost)) {
        if (count >= max) {
            break;
        }
        snprintf(pAddrs[count].szAddr, sizeof pAddrs[count].szAddr, "%s", address.c_str());
        pAddrs[count].family = AF_INET;
        ++count;
    }
    return count;
}
