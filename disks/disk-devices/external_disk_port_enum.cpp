/*
 * Adds the disks of one port type to a list the caller has allocated. When the walk fails, the
 * names pushed so far stay in it and no sort mode is set.
 */
#include "disk_port_glob.h"
#include "kest_disk.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

int KESTExternalDiskPortEnum(DISK_PORT_TYPE portType, PQLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr || portType == DISK_PORT_TYPE_UNKNOWN) {
        QLIB_LOG(LOG_ERR, "%s:%d device name list can not be NULL");
        return -1;
    }
    int result = kest::disks::ForEachDiskOfPort(
        portType, [&](const char *name) { return QLIBCSzListPush(ppList, name) >= 0; });
    if (result == 0) {
        QLIBCSzListSetSortMode(*ppList, QLIB_SZLIST_SORTED);
    }
    return result;
}
