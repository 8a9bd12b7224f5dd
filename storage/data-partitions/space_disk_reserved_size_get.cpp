/*
 * Adds up the sectors of a disk that data cannot use, as chosen by flags: the system area, the
 * overhead of one layer, and the tail that breaks alignment. A failure returns 0, which is also a
 * valid sum, for example for a 1024-sector disk with only the alignment flag.
 */
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// One cylinder of 16065 sectors and 31 more: the extended boot record of a
// logical partition and its alignment.
constexpr uint64_t kLayerOverhead = 16096;

}  // namespace

uint64_t KESTSpaceDiskReservedSizeGet(const SPACE_RESERVED_SIZE *pRequest)
{
    if (pRequest == nullptr ||
        ((pRequest->flags & SPACE_RESERVED_ALIGN) && pRequest->diskSize == 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    uint64_t reserved = 0;
    if (pRequest->flags & SPACE_RESERVED_SYSTEM) {
        int version = 0;
        // A version given by the caller wins, and the system disks are asked only without one.
        if (pRequest->pLayoutVersion != nullptr) {
            version = *pRequest->pLayoutVersion;
        } else if (KESTPartitionSysVersionGet(&version) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get layout partition, errno=0x%X", QLIBCErrGet());
            return 0;
        }
        reserved = KESTPartitionReservedSizeGet(version);
    }
    if (pRequest->flags & SPACE_RESERVED_LAYER) {
        reserved += kLayerOverhead;
    }
    if (pRequest->flags & SPACE_RESERVED_ALIGN) {
        // The remainder is reserved so that the rest is a multiple of 32: of 1000 sectors, 8 are
        // held back and 992 remain.
        reserved += pRequest->diskSize % 32;
    }
    return reserved;
}
