/*
 * Supplies the WebDAV port while its switch is on; when off, it succeeds without fetching one.
 */
#include "fw_port_getter.h"
#include "kest_firewall.h"

int KESTFWWebDavPortGet(PQLIBSZLIST *ppList)
{
    if (kest::services::FWCheckListAddress(ppList) < 0) {
        return -1;
    }
    if (!kest::services::FWSwitchOn("runWebDav")) {
        return 0;
    }
    return kest::services::FWSettingPortGet(ppList, "WebDavPort", true);
}
