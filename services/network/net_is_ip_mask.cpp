#include <cstdio>
#include <cstring>

#include "kest_net_dns.h"
#include "qlib_err.h"

int QLIBNetIsIPMask(char *szText)
{
    QLIB_ARG_CHECK(szText != nullptr, 0, 0);
    int parts[4];
    if (QLIBNetSepIP(szText, parts) != 4 || QLIBNetCalMask(parts) == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
        return 0;
    }
    // Decimal is the shortest form of every part, so the canonical text fits
    // where the caller's text stood.
    snprintf(szText, strlen(szText) + 1, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return 1;
}
