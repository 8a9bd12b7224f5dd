/*
 * Tells the family of an address text, AF_INET or AF_INET6, or 0 for null and for a text that is
 * neither, such as a host name.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "kest_net_dns.h"

int QLIBNetIPFamilyGet(const char *szText)
{
    if (szText == nullptr) {
        return 0;
    }
    // Sized for IPv6, the larger form, so either parse fits.
    unsigned char address[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, szText, address) == 1) {
        return AF_INET;
    }
    if (inet_pton(AF_INET6, szText, address) == 1) {
        return AF_INET6;
    }
    return 0;
}
