/*
 * Creates or deletes one partition by turning the spec into an sfdisk command, whose output goes
 * to a file named after the disk. The spec, the disk name and the operation are checked before
 * anything touches the disk.
 */
#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "sfdisk_command.h"

int KESTPartitionExec(int op, const char *szDisk, const PARTITION_EXEC_SPEC *pSpec)
{
    using kest::disks::Sfdisk;
    using kest::disks::SfdiskWord;
    if (pSpec == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    QLIB_ARG_CHECK(op == KEST_PARTITION_EXEC_CREATE || op == KEST_PARTITION_EXEC_DELETE, op, -1);
    // The disk check has made sure of "/dev/" and at least one letter after it, so "/dev/sda"
    // gives "sda".
    const char *name = szDisk + 5;
    kest::disks::SfdiskCommand command;
    if (op == KEST_PARTITION_EXEC_CREATE) {
        // Partition 1 begins a new table, so the signature goes on before it; later partitions
        // must not repeat that step.
        if (pSpec->partNo == 1 && KESTPartitionTableAdd(szDisk) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to partition disk %s", szDisk);
            return -1;
        }
        // Size 0 is passed on as -1, not as a zero length.
        std::string size = pSpec->size != 0
                               ? SfdiskWord("-z%llu", static_cast<unsigned long long>(pSpec->size))
                               : std::string("-z-1");
        command = Sfdisk({SfdiskWord("-N%d", pSpec->partNo), "-uS", "-q", "-f",
                          SfdiskWord("-j%llu", static_cast<unsigned long long>(pSpec->gap)), size,
                          SfdiskWord("-t%x", static_cast<unsigned>(pSpec->typeId)), "-F", szDisk},
                         ">", std::string(KEST_PARTITION_OUTPUT_PREFIX) + name);
    } else {
        // A delete names the partition and sets its start, size and type to 0, so the spec's other
        // fields play no part.
        command = Sfdisk({SfdiskWord("-N%d", pSpec->partNo), "-q", "-f", "--no-reread", "-o0",
                          "-z0", "-t0", "-F", "-D", szDisk},
                         ">", std::string(KEST_PARTITION_CREATE_OUTPUT_PREFIX) + name);
    }
    return kest::disks::SfdiskRunLogged(command, QLIB_SOURCE_FILE, __LINE__) ? 0 : -1;
}
