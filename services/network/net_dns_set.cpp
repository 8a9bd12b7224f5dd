/*
 * Makes one address the whole DNS server list: the text must be an IPv4 or IPv6 address, and
 * QLIBNetDNSListSet then gets a list with that single entry.
 */
#include "kest_net_dns.h"
#include "qlib_err.h"

int QLIBNetDNSSet(const char *szServer)
{
    if (szServer == nullptr || szServer[0] == '\0' || QLIBNetIPFamilyGet(szServer) == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    if (list == nullptr) {
        return -1;
    }
    int result = -1;
    if (QLIBCSzListPush(&list, szServer) >= 0) {
        result = QLIBNetDNSListSet(list);
    }
    QLIBCSzListFree(list);
    return result;
}
