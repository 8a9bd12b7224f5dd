/*
 * Rewrites the block on a space's disks when its arrays or disks change. The new block is made by
 * KESTSpaceBlockInit, then its enclosure flag and UUID list are adjusted in memory, and only after
 * that is anything written. A failure before the writes therefore leaves the disks as they were.
 */
#include <initializer_list>
#include <memory>

#include "kest_space_block.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_int.h"
#include "sz_owners.h"

namespace {

// The block owns its UUID list, so it has to go through KESTSpaceBlockFree; releasing the struct
// alone would leak the list.
struct BlockFree {
    void operator()(KEST_BLOCK *block) const { KESTSpaceBlockFree(block); }
};

}  // namespace

int KESTSpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate)
{
    if (pUpdate == nullptr || pUpdate->pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::unique_ptr<KEST_BLOCK, BlockFree> block(KESTSpaceBlockAlloc());
    if (!block) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc for KEST-Block");
        return -1;
    }
    kest::core::SzListPtr members(QLIBCSzListAlloc(256));
    if (members.get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list for RAID migrate");
        return -1;
    }
    kest::core::SzListPtr everyDisk(QLIBCSzListAlloc(256));
    if (everyDisk.get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list");
        return -1;
    }
    int count = KESTSpaceDiskEnum(pUpdate->pSpace, kest::base::Out(members));
    if (count < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum space disk: ret=%d", count);
        return -1;
    }
    SPACE_BLOCK_SPEC wanted = {};
    wanted.mode = SPACE_BLOCK_FROM_SPACE;
    wanted.pSpace = pUpdate->pSpace;
    wanted.szAddRaidPath = pUpdate->szAddRaidPath;
    wanted.pDisks = members.get();
    // A block that could not be made would blank the members' own.
    if (KESTSpaceBlockInit(&wanted, block.get()) != 0) {
        return -1;
    }
    for (const QLIBSZLIST *list :
         std::initializer_list<const QLIBSZLIST *>{members.get(), pUpdate->pAddDisks}) {
        // pAddDisks may be null here, so the loop needs a null list to count as empty.
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            if (QLIBCSzListPush(kest::base::Out(everyDisk), QLIBCSzListItem(list, i)) < 0) {
                return -1;
            }
        }
    }
    // Worked out again because the init step does not see pAddDisks.
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(everyDisk.get()));
    if (pUpdate->szOldRaidUUID != nullptr) {
        int at = QLIBCSzListFind(block->pRaidUUIDs, pUpdate->szOldRaidUUID);
        // An old UUID that is not in the list changes nothing and is no error; one that is found
        // needs a replacement.
        if (at >= 0 && (pUpdate->szNewRaidUUID == nullptr ||
                        QLIBCSzListSet(&block->pRaidUUIDs, at, pUpdate->szNewRaidUUID) < 0)) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to update RAID UUID of kestblock");
            return -1;
        }
    }
    // The added disks are written first, so a failure here leaves the space's own disks with their
    // former block.
    if (pUpdate->pAddDisks != nullptr &&
        KESTSpaceDiskBlockSet(pUpdate->pAddDisks, block.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set disk kest block");
        return -1;
    }
    if (KESTSpaceBlockSet(pUpdate->pSpace, block.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set space kest block");
        return -1;
    }
    return 0;
}
