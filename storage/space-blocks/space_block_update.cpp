#include <initializer_list>
#include <memory>

#include "kest_space_block.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_int.h"

namespace {

using kest::storage::OwnedSzList;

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
    OwnedSzList members(256);
    if (members.Get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list for RAID migrate");
        return -1;
    }
    OwnedSzList everyDisk(256);
    if (everyDisk.Get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list");
        return -1;
    }
    int count = KESTSpaceDiskEnum(pUpdate->pSpace, members.Ref());
    if (count < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum space disk: ret=%d", count);
        return -1;
    }
    SPACE_BLOCK_SPEC wanted = {};
    wanted.mode = SPACE_BLOCK_FROM_SPACE;
    wanted.pSpace = pUpdate->pSpace;
    wanted.szAddRaidPath = pUpdate->szAddRaidPath;
    wanted.pDisks = members.Get();
    // A block that could not be made would blank the members' own.
    if (KESTSpaceBlockInit(&wanted, block.get()) != 0) {
        return -1;
    }
    for (const QLIBSZLIST *list : std::initializer_list<const QLIBSZLIST *>{members.Get(), pUpdate->pAddDisks}) {
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            if (QLIBCSzListPush(everyDisk.Ref(), QLIBCSzListItem(list, i)) < 0) {
                return -1;
            }
        }
    }
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(everyDisk.Get()));
    if (pUpdate->szOldRaidUUID != nullptr) {
        int at = QLIBCSzListFind(block->pRaidUUIDs, pUpdate->szOldRaidUUID);
        if (at >= 0 && (pUpdate->szNewRaidUUID == nullptr ||
                        QLIBCSzListSet(&block->pRaidUUIDs, at, pUpdate->szNewRaidUUID) < 0)) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to update RAID UUID of kestblock");
            return -1;
        }
    }
    if (pUpdate->pAddDisks != nullptr && KESTSpaceDiskBlockSet(pUpdate->pAddDisks, block.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set disk kest block");
        return -1;
    }
    if (KESTSpaceBlockSet(pUpdate->pSpace, block.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set space kest block");
        return -1;
    }
    return 0;
}
