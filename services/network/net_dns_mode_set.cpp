/*
 * Stores the DNS mode, exactly "static" or "auto", then runs the update; if that fails, -1 is
 * returned with the new mode already stored.
 */
#include <cstring>

#include "kest_net_dns.h"
#include "qlib_err.h"
#include "qlib_info.h"

int QLIBNetDNSModeSet(const char *szMode)
{
    QLIB_ARG_CHECK(nullptr != szMode, 0, -1);
    if (strcmp(szMode, "static") != 0 && strcmp(szMode, "auto") != 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCINFOSetKeyValue("dns_mode", szMode) != 0) {
        return -1;
    }
    return QLIBNetDNSUpdate() == 0 ? 0 : -1;
}
