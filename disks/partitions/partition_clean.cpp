/*
 * Deletes the range of partitions that the mode picks, then has the table signature written anew.
 * A result of -1 means the disk name was refused; the outcome of the two sfdisk runs is not passed
 * to the caller.
 */
#include "kest_partition.h"
#include "qlib_log.h"
#include "sfdisk_command.h"

int KESTPartitionClean(const char *szDisk, int mode)
{
    using kest::disks::Sfdisk;
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    const char *range = nullptr;
    switch (mode) {
    case KEST_PARTITION_CLEAN_SYSTEM:
        range = "1:2";
        break;
    case KEST_PARTITION_CLEAN_DATA:
        range = "3:128";
        break;
    case KEST_PARTITION_CLEAN_ALL:
        range = "-1";
        break;
    // An unknown mode deletes nothing but still goes on to the table step.
    default:
        break;
    }
    // A clean-up goes on whatever the tool answers: the table is rewritten next.
    if (range != nullptr) {
        const kest::disks::SfdiskCommand command = Sfdisk({"--fast-delete", range, szDisk});
        if (kest::disks::SfdiskRun(command) != 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to do '%s'", command.Text().c_str());
        }
    }
    KESTPartitionTableAdd(szDisk);
    return 0;
}
