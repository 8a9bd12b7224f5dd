/*
 * Finds the one layout version that a list of disks shares. The disks are matched against the
 * layout table in turn, and the first one that fits no row, or differs from the disk before it,
 * ends the search with -1. The output is written only after the last disk has agreed.
 */
#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

int KESTPartitionLayoutGetByDisk(const QLIBSZLIST *pDisks, int *pVersion)
{
    if (pDisks == nullptr || pVersion == nullptr || QLIBCSzListCount(pDisks) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d BAD PARAMETERS");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int raid = QLIBCConfSupportRaid();
    int last = 0;
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListItem(pDisks, i);
        int version = 0;
        if (KESTPartitionCheckLayout(disk, raid, &version) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Partition layout is not recognized on disk '%s'", disk);
            return -1;
        }
        // The first disk has nothing before it to compare with.
        if (i > 0 && version != last) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Partition layout is not the same of disk '%s' (layout version: %d), "
                     "last version layout is '%d'",
                     disk, version, last);
            return -1;
        }
        last = version;
    }
    *pVersion = last;
    return 0;
}
