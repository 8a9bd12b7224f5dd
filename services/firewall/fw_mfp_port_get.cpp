/*
 * Gives the single list item "3240-3259". Without range support it returns 0 and leaves the list
 * untouched.
 */
#include "fw_port_getter.h"
#include "kest_firewall.h"

int KESTFWMfpPortGet(PQLIBSZLIST *ppList)
{
    if (kest::services::FWCheckListAddress(ppList) < 0) {
        return -1;
    }
    if (!KESTFWPortRangeEnabled()) {
        return 0;
    }
    return kest::services::FWPortsGive(ppList, {std::to_string(3240) + "-" + std::to_string(3259)});
}
