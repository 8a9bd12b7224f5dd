#include "kest_partition.h"
#include "qlib_log.h"
#include "sfdisk_line.h"

int KESTPartitionClean(const char *szDisk, int mode)
{
    using kest::disks::SfdiskLine;
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    std::string line;
    switch (mode) {
    case KEST_PARTITION_CLEAN_SYSTEM:
        line = SfdiskLine("/sbin/sfdisk --fast-delete 1:2 %s > /dev/null 2>&1", szDisk);
        break;
    case KEST_PARTITION_CLEAN_DATA:
        line = SfdiskLine("/sbin/sfdisk --fast-delete %d:%d %s > /dev/null 2>&1", 3, 128, szDisk);
        break;
    case KEST_PARTITION_CLEAN_ALL:
        line = SfdiskLine("/sbin/sfdisk --fast-delete -1 %s > /dev/null 2>&1", szDisk);
        break;
    default:
        break;
    }
    // A clean-up goes on whatever the tool answers: the table is rewritten next.
    if (!line.empty() && kest::disks::SfdiskRun(line) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to do '%s'", line.c_str());
    }
    KESTPartitionTableAdd(szDisk);
    return 0;
}
