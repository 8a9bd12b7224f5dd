/*
 * Gives the single list item "55900-55910", a range kept as one text. Without range support it
 * returns 0 and leaves the list untouched.
 */
#include "fw_port_getter.h"
#include "kest_firewall.h"

int KESTFWIpcamPortGet(PQLIBSZLIST *ppList)
{
    if (kest::services::FWCheckListAddress(ppList) < 0) {
        return -1;
    }
    if (!KESTFWPortRangeEnabled()) {
        return 0;
    }
    return kest::services::FWPortsGive(ppList,
                                       {std::to_string(55900) + "-" + std::to_string(55910)});
}
