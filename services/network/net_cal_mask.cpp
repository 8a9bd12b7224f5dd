#include <cstdint>

#include "kest_net_dns.h"
#include "qlib_err.h"

int QLIBNetCalMask(const int parts[4])
{
    QLIB_ARG_CHECK(parts != nullptr, 0, 0);
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // The unsigned cast turns negative numbers into large ones, so one comparison checks both
        // ends.
        if (static_cast<unsigned>(parts[i]) > 255) {
            QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
            return 0;
        }
        mask = (mask << 8) | static_cast<uint32_t>(parts[i]);
    }
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0) {
        ++prefix;
    }
    // Every bit after the leading ones must be clear.
    if (prefix < 32 && (mask << prefix) != 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
        return 0;
    }
    return prefix;
}
