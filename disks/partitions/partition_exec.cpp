#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sfdisk_line.h"

int KESTPartitionExec(int op, const char *szDisk, const PARTITION_EXEC_SPEC *pSpec)
{
    using kest::disks::SfdiskLine;
    if (pSpec == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    QLIB_ARG_CHECK(op == KEST_PARTITION_EXEC_CREATE || op == KEST_PARTITION_EXEC_DELETE, op, -1);
    const char *name = szDisk + 5;
    std::string line;
    if (op == KEST_PARTITION_EXEC_CREATE) {
        if (pSpec->partNo == 1 && KESTPartitionTableAdd(szDisk) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to partition disk %s", szDisk);
            return -1;
        }
        std::string size = pSpec->size != 0
                               ? SfdiskLine("-z%llu", static_cast<unsigned long long>(pSpec->size))
                               : std::string("-z-1");
        line = SfdiskLine("/sbin/sfdisk -N%d -uS -q -f -j%llu %s -t%x -F %s >/tmp/partition.%s 2>&1",
                          pSpec->partNo, static_cast<unsigned long long>(pSpec->gap), size.c_str(),
                          static_cast<unsigned>(pSpec->typeId), szDisk, name);
    } else {
        line = SfdiskLine(
            "/sbin/sfdisk -N%d -q -f --no-reread -o0 -z0 -t0 -F -D %s >/tmp/partition_create.%s 2>&1",
            pSpec->partNo, szDisk, name);
    }
    return kest::disks::SfdiskRunLogged(line, QLIB_SOURCE_FILE, __LINE__) ? 0 : -1;
}
