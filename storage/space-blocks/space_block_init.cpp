// Filling the superblock of a space's member disks by its mode: from the space, a build,
// an md device or volume group, new RAID uuids, or the default volume.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kest_raid.h"
#include "kest_space_block.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_int.h"
#include "sz_owners.h"

namespace {

// N comes from the array itself, so a text that does not fit is cut to N - 1 characters and
// terminated. A null text empties the field.
template <size_t N>
void SetText(char (&field)[N], const char *text)
{
    snprintf(field, N, "%s", text != nullptr ? text : "");
}

// Adds the UUID of one array to the end of the block's list. Any answer but 1 fails, including the
// 0 for an array that was not found, and nothing is pushed then.
bool AppendRaidUuid(const char *raidPath, KEST_BLOCK *block)
{
    char uuid[KEST_BLOCK_RAID_UUID_SIZE] = {};
    int got = KESTRaidUUIDGet(raidPath, uuid, sizeof uuid);
    if (got != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID UUID: ret = %d", got);
        return false;
    }
    return QLIBCSzListPush(&block->pRaidUUIDs, uuid) >= 0;
}

// Volumes and LUNs outside a pool, pools and unused spaces name their reuse.
bool WantsReuseId(const SPACE_INFO *space)
{
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
        // Equal device and pool paths are what marks a volume or LUN as lying outside a pool.
        return strcmp(space->szDevPath, space->szPoolPath) == 0;
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED:
        return true;
    default:
        return false;
    }
}

// Builds the block from the space record, for a space whose disks gave no stored block. Array
// UUIDs are collected as far as they can be read; only a failed reuse id makes the whole fill
// fail.
bool FillFromSpace(const SPACE_INFO *space, KEST_BLOCK *block)
{
    block->spaceType = static_cast<uint32_t>(space->spaceType);
    block->lvm = space->pVgInfo != nullptr ? 1 : 0;
    if (space->pVgInfo != nullptr) {
        SetText(block->szVgPath, space->pVgInfo->szPath);
        SetText(block->szVgUUID, space->pVgInfo->szUUID);
        block->pvCount = static_cast<uint32_t>(space->pVgInfo->designedPvCount);
    }
    SetText(block->szReference, space->szSpacePath);
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo != nullptr) {
            AppendRaidUuid(node->pInfo->szDevPath, block);  // a failure leaves that one out
        }
    }
    if (WantsReuseId(space)) {
        return KESTSpaceReuseIdNew(block->szReuseId, sizeof block->szReuseId) == 0;
    }
    return true;
}

// Takes the stored block, or builds one from the space record, and then extends it by the array at
// szAddRaidPath if one is given. The space must have at least one disk even when no array is
// added.
bool FromSpace(const SPACE_BLOCK_SPEC *wanted, KEST_BLOCK *block)
{
    if (wanted->pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return false;
    }
    kest::core::SzListPtr disks(QLIBCSzListAlloc(256));
    if (disks.get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return false;
    }
    int count = KESTSpaceDiskEnum(wanted->pSpace, kest::base::Out(disks));
    if (count < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum space disks, ret=%d", count);
        return false;
    }
    // A missing block (0) and a failed read (-1) both fall back to the space record.
    if (KESTSpaceBlockGet(wanted->pSpace, block) != 1 && !FillFromSpace(wanted->pSpace, block)) {
        return false;
    }
    // The read starts from a reset block, so the head is set after it.
    SetText(block->szMagic, KEST_BLOCK_MAGIC);
    // A block read in an older version, say 3, is carried on under the current version number.
    block->version = KEST_BLOCK_VERSION;
    if (wanted->szAddRaidPath == nullptr) {
        return true;
    }
    RAID_INFO *raid = nullptr;
    if (KESTRaidInfoGet(wanted->szAddRaidPath, &raid) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID [%s] info", wanted->szAddRaidPath);
        return false;
    }
    bool pushed = true;
    for (const RAID_DISK_INFO *member = raid->pDiskList; member != nullptr;
         member = member->pNext) {
        // After one failed push the rest are skipped; the result is checked only after the array
        // record is freed, so that failing does not leak it.
        pushed = pushed && QLIBCSzListPush(kest::base::Out(disks), member->szDevPath) >= 0;
    }
    KESTRaidInfoFree(raid);
    if (!pushed) {
        return false;
    }
    // The new array counts as one more physical volume: a pvCount of 2 becomes 3.
    ++block->pvCount;
    // The list now holds the space's disks and the new array's members, so the answer covers the
    // grown space.
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(disks.get()));
    return AppendRaidUuid(wanted->szAddRaidPath, block);
}

// Copies the caller's build into the block. Unlike the fill from a space, one array without a
// readable UUID fails the whole block. UUIDs are added to what the list already holds.
bool FromBuild(const SPACE_BLOCK_SPEC *wanted, KEST_BLOCK *block)
{
    if (wanted->pDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return false;
    }
    block->spaceType = static_cast<uint32_t>(wanted->spaceType);
    block->cacheMode = static_cast<uint32_t>(wanted->cacheMode);
    SetText(block->szCacheUUID, wanted->szCacheUUID);
    SetText(block->szReference, wanted->szReference);
    SetText(block->szDescription, wanted->szDescription);
    SetText(block->szReuseId, wanted->szReuseId);
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(wanted->pDisks));
    // Without LVM these four fields keep what the block held before.
    if (wanted->lvm != 0) {
        block->lvm = static_cast<uint32_t>(wanted->lvm);
        block->pvCount = static_cast<uint32_t>(wanted->pvCount);
        SetText(block->szVgPath, wanted->szVgPath);
        SetText(block->szVgUUID, wanted->szVgUUID);
    }
    for (int i = 0; i < QLIBCSzListCount(wanted->pRaidPaths); ++i) {
        if (!AppendRaidUuid(QLIBCSzListItem(wanted->pRaidPaths, i), block)) {
            return false;
        }
    }
    return true;
}

// Replaces the block's UUID list with a copy. The source must not be the block's own list, which
// the clear would empty first. A failed push leaves the list partly filled.
bool CopyUuids(const QLIBSZLIST *uuids, KEST_BLOCK *block)
{
    QLIBCSzListClear(block->pRaidUUIDs);
    for (int i = 0; i < QLIBCSzListCount(uuids); ++i) {
        if (QLIBCSzListPush(&block->pRaidUUIDs, QLIBCSzListItem(uuids, i)) < 0) {
            return false;
        }
    }
    return true;
}

// Changes only the UUID list, the version and the enclosure flag; the type, reference and LVM
// fields stay as the caller passed them in.
bool NewRaids(const SPACE_BLOCK_SPEC *wanted, KEST_BLOCK *block)
{
    if (wanted->pRaidUUIDs == nullptr || wanted->pDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return false;
    }
    if (!CopyUuids(wanted->pRaidUUIDs, block)) {
        return false;
    }
    block->version = KEST_BLOCK_VERSION;
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(wanted->pDisks));
    return true;
}

// The number after a device prefix, or -1 when none follows it.
long NumberAfter(const char *path, size_t prefix)
{
    const char *digits = path + prefix;
    // Checked by hand because strtol would skip blanks, take a sign and return 0 for no digits.
    // Text after the digits is ignored, so "/dev/md3p1" with prefix 7 gives 3.
    if (!isdigit(static_cast<unsigned char>(*digits))) {
        return -1;
    }
    return strtol(digits, nullptr, 10);
}

// Makes a volume's block from its device path, deriving the "/volume" reference from the number in
// the name. The UUIDs come from the caller's list and not from the arrays.
bool FromDevice(const SPACE_BLOCK_SPEC *wanted, KEST_BLOCK *block)
{
    if (wanted->pRaidUUIDs == nullptr || wanted->szDevPath == nullptr ||
        wanted->pDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return false;
    }
    block->lvm = wanted->lvm != 0 ? 1 : 0;
    if (wanted->lvm != 0) {
        block->pvCount = static_cast<uint32_t>(wanted->pvCount);
        SetText(block->szVgPath, wanted->szVgPath);
        SetText(block->szVgUUID, wanted->szVgUUID);
    }
    block->spaceType = SPACE_TYPE_VOLUME;
    block->crossEnclosure = static_cast<uint32_t>(KESTSpaceIsCrossEBox(wanted->pDisks));
    const char *path = wanted->szDevPath;
    // A path with neither prefix is no error: the reference then stays as it was.
    if (strncmp(path, "/dev/vg", 7) == 0) {
        long number = NumberAfter(path, 7);
        if (number < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad VG path: [%s]", path);
            return false;
        }
        // "/dev/vg2" gives "/volume2", and numbers from 1000 on start again at 1: "/dev/vg1000"
        // gives "/volume1" and "/dev/vg1001" gives "/volume2".
        snprintf(block->szReference, sizeof block->szReference, "/volume%ld",
                 number > 999 ? number - 999 : number);
    } else if (strncmp(path, "/dev/md", 7) == 0) {
        long number = NumberAfter(path, 7);
        if (number < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad RAID path: [%s]", path);
            return false;
        }
        // "/dev/md2" gives "/volume1" and "/dev/md100" gives "/volume99"; from 101 on the other
        // form counts from 1, so "/dev/md101" gives "/volumeX1".
        if (number < 101) {
            snprintf(block->szReference, sizeof block->szReference, "/volume%ld", number - 1);
        } else {
            snprintf(block->szReference, sizeof block->szReference, "/volumeX%ld", number - 100);
        }
    }
    return CopyUuids(wanted->pRaidUUIDs, block);
}

}  // namespace

// Stamps the head of the block and lets one filler, chosen by mode, do the rest. After -1 the
// block may be partly filled, so it must not be written to a disk.
int KESTSpaceBlockInit(const SPACE_BLOCK_SPEC *pSpec, KEST_BLOCK *pBlock)
{
    if (pSpec == nullptr || pBlock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    // Refused here because the default branch of the switch would turn an out-of-range mode into
    // the default volume.
    if (pSpec->mode < SPACE_BLOCK_FROM_SPACE || pSpec->mode > SPACE_BLOCK_DEFAULT) {
        return -1;
    }
    SetText(pBlock->szMagic, KEST_BLOCK_MAGIC);
    // NewRaids sets the version itself once the UUIDs are copied, so a failed copy leaves the old
    // version in place.
    if (pSpec->mode != SPACE_BLOCK_NEW_RAIDS) {
        pBlock->version = KEST_BLOCK_VERSION;
    }
    bool filled = false;
    switch (pSpec->mode) {
    case SPACE_BLOCK_FROM_SPACE:
        filled = FromSpace(pSpec, pBlock);
        break;
    case SPACE_BLOCK_FROM_BUILD:
        filled = FromBuild(pSpec, pBlock);
        break;
    case SPACE_BLOCK_NEW_RAIDS:
        filled = NewRaids(pSpec, pBlock);
        break;
    case SPACE_BLOCK_FROM_DEVICE:
        filled = FromDevice(pSpec, pBlock);
        break;
    default:
        // The UUID list is not touched here.
        SetText(pBlock->szReference, "/volume1");
        pBlock->spaceType = SPACE_TYPE_VOLUME;
        pBlock->crossEnclosure = 0;
        filled = true;
        break;
    }
    return filled ? 0 : -1;
}
