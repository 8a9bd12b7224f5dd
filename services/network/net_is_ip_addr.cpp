#include "kest_net_dns.h"
#include "qlib_err.h"

int QLIBNetIsIPAddr(const char *szText)
{
    QLIB_ARG_CHECK(szText != nullptr, 0, 0);
    int parts[4];
    if (QLIBNetSepIP(szText, parts) != 4) {
        QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
        return 0;
    }
    // Unsigned, so that a negative part is out of range too; loopback and
    // the multicast and reserved classes are no host's address.
    unsigned first = static_cast<unsigned>(parts[0]);
    bool usable = first >= 1 && first <= 223 && first != 127;
    for (int i = 1; i < 4; ++i) {
        usable = usable && static_cast<unsigned>(parts[i]) <= 255;
    }
    if (!usable) {
        QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
        return 0;
    }
    return 1;
}
