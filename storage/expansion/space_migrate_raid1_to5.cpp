// Migrating a RAID 1 to RAID 5: the array made anew from its first member and a new disk.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kest_space_block.h"
#include "kest_space_expand.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_group_path.h"

namespace {

// Whether the migration touches volumes: the space is one, or a pool holds one.
bool InvolvesVolumes(const SPACE_INFO *space)
{
    if (space->spaceType == SPACE_TYPE_VOLUME) {
        return true;
    }
    if (space->spaceType != SPACE_TYPE_POOL || space->pVgInfo == nullptr) {
        return false;
    }
    for (const LVM_LV_INFO *lv = space->pVgInfo->pLvList; lv != nullptr; lv = lv->pNext) {
        if (lv->type == SPACE_TYPE_VOLUME) {
            return true;
        }
    }
    return false;
}

// The md driver changes a two-member mirror into a RAID 5 of the same data
// when "raid5" is written to its level file: 0, or the errno.
int SwitchToRaid5(int mdNum)
{
    char path[64];
    snprintf(path, sizeof path, "/sys/block/md%d/md/level", mdNum);
    static const char kLevel[] = "raid5\n";
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno != 0 ? errno : EIO;
    }
    ssize_t written = write(fd, kLevel, sizeof kLevel - 1);
    int error = written == static_cast<ssize_t>(sizeof kLevel - 1) ? 0 : (errno != 0 ? errno : EIO);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Two members in sync hold the same data: nothing to resync.
bool TakenAsInSync(const RAID_INFO *raid)
{
    return KESTRaidDiskCount(raid->pDiskList, RAID_DISK_NORMAL) >= 2;
}

// Where a member's data begins, in sectors (0 where the format puts it at
// the device's start): true, or false when its superblock does not tell.
bool MemberDataOffset(const char *member, uint64_t *sectors)
{
    RAID_SUPERBLOCK sb{};
    if (KESTRaidSuperblockGet(member, &sb) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to read the superblock of %s", member);
        return false;
    }
    // 0.90 and 1.0 keep the superblock at the end and the data at the start.
    const bool atStart = sb.majorVersion == 0 || (sb.majorVersion == 1 && sb.minorVersion == 0);
    if (!atStart && sb.dataOffset == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d No data offset in the superblock of %s", member);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return false;
    }
    *sectors = sb.dataOffset;
    return true;
}

// Where the re-created mirror's members must keep their data: that of the
// existing member, which a member taken as in sync has to share. The tool's
// default for a new array may differ, and would move the volume's start.
bool KeptDataOffset(const SPACE_MIGRATE_RAID1_TO_5 *request, uint64_t *sectors)
{
    if (!MemberDataOffset(request->szExistMember, sectors)) {
        return false;
    }
    if (!TakenAsInSync(request->pRaid)) {
        return true;  // the second device is written anew from the first
    }
    uint64_t second = 0;
    if (!MemberDataOffset(request->szSecondDevice, &second)) {
        return false;
    }
    if (second != *sectors) {
        QLIB_LOG(
            LOG_ERR, "%s:%d Data of %s and %s start at different offsets: %llu and %llu sectors",
            request->szExistMember, request->szSecondDevice,
            static_cast<unsigned long long>(*sectors), static_cast<unsigned long long>(second));
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return false;
    }
    return true;
}

// Stop, re-create as a two-member mirror whose data begin where they did,
// wait for its sync, switch the level: true when the array is a RAID 5.
bool Recreate(const SPACE_MIGRATE_RAID1_TO_5 *request, uint64_t dataOffset)
{
    RAID_INFO *raid = request->pRaid;
    if (KESTRaidStop(raid->szDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to stop '%s'", raid->szDevPath);
        return false;
    }
    PQLIBSZLIST members = QLIBCSzListAlloc(128);
    if (members == nullptr || QLIBCSzListPush(&members, request->szExistMember) < 0 ||
        QLIBCSzListPush(&members, request->szSecondDevice) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list for RAID create");
        QLIBCSzListFree(members);
        KESTRaidAssembleByInfo(raid);
        return false;
    }
    const int metaVersion[2] = {raid->majorVersion, raid->minorVersion};
    const RAID_CREATE_SPEC create = {raid->szDevPath,
                                     metaVersion,
                                     RAID_LEVEL_RAID1,
                                     0,
                                     2,
                                     raid->usedDevSize,
                                     members,
                                     TakenAsInSync(raid) ? 0 : 1,
                                     dataOffset};
    int created = KESTRaidCreate(&create);
    QLIBCSzListFree(members);
    if (created != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create %s (RAID-1): designed: 2, spare: 0",
                 raid->szDevPath);
        KESTRaidAssembleByInfo(raid);
        return false;
    }
    if (KESTRaidRebuildWait(raid->szDevPath, RAID_STATUS_NORMAL) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d RAID '%s' rebuilding err. Stop waiting", raid->szDevPath);
        return false;
    }
    int error = SwitchToRaid5(raid->mdNum);
    if (error != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to change '%s' (RAID-1) to (RAID-5), errno=%d",
                 raid->szDevPath, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
        return false;
    }
    return true;
}

// The superblocks name the new uuid where the old one stood; a failed
// rewrite is only logged. False when the new uuid cannot be read.
bool UpdateBlocks(const SPACE_MIGRATE_RAID1_TO_5 *request)
{
    char uuid[RAID_UUID_SIZE] = "";
    if (KESTRaidUUIDGet(request->pRaid->szDevPath, uuid, sizeof uuid) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get new UUID of RAID: %s", request->pRaid->szDevPath);
        return false;
    }
    PQLIBSZLIST added = QLIBCSzListAlloc(128);
    if (added == nullptr || QLIBCSzListPush(&added, request->szSecondDevice) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate list");
        QLIBCSzListFree(added);
        return false;
    }
    const SPACE_BLOCK_UPDATE update = {request->pSpace, nullptr, request->pRaid->szUUID, uuid,
                                       added};
    if (KESTSpaceBlockUpdate(&update) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to update kest-block of %s and %s", request->szSecondDevice,
                 request->pSpace->szDevPath);
    }
    QLIBCSzListFree(added);
    return true;
}

// The layers of a custom RAID without a group are keyed by the RAID's uuid.
void CarryUuidIntoLayers(const SPACE_MIGRATE_RAID1_TO_5 *request)
{
    char uuid[RAID_UUID_SIZE] = "";
    if (KESTRaidUUIDGet(request->pRaid->szDevPath, uuid, sizeof uuid) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get New RAID UUID [%s]", request->pRaid->szDevPath);
        return;
    }
    const VSPACE_CHANGE_ALL_ARGS change = {VSPACE_CHANGE_RAID_UUID, request->pSpace, nullptr, uuid,
                                           nullptr};
    if (KESTVirtualSpaceChangeAll(&change) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to change UUID of all virtual spaces on %s",
                 request->pSpace->szSpacePath);
    }
}

}  // namespace

int KESTSpaceMigrateRaid1To5(const SPACE_MIGRATE_RAID1_TO_5 *pRequest)
{
    if (pRequest == nullptr || pRequest->pSpace == nullptr || pRequest->pRaid == nullptr ||
        pRequest->szExistMember == nullptr || pRequest->szSecondDevice == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *space = pRequest->pSpace;
    RAID_INFO *raid = pRequest->pRaid;
    const bool volumes = InvolvesVolumes(space);
    if (volumes) {
        KESTSpaceProgressTextSend(pRequest->pfnProgress, SPACE_EVENT_VOLUMES_BEGIN, nullptr);
    }
    KESTSpaceProgressTextSend(pRequest->pfnProgress, SPACE_EVENT_SPACE_BEGIN, space->szSpacePath);

    int result = -1;
    bool migrated = false;
    char vgPath[LVM_PATH_SIZE] = "";
    bool deactivated = false;
    uint64_t dataOffset = 0;
    int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, 10);
    if (lock < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d lock 'storage manager failed, kesterr=" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
    } else if (!KeptDataOffset(pRequest, &dataOffset)) {
        QLIB_LOG(LOG_ERR, "%s:%d Not migrating %s: where its data begins is not known",
                 raid->szDevPath);
    } else if (kest::storage::SpaceGroupPath(space, vgPath) && KESTLvmVgDeactivate(vgPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to deactivate %s", vgPath);
    } else {
        deactivated = vgPath[0] != '\0';
        KESTSpaceProgressTextSend(pRequest->pfnProgress, SPACE_EVENT_RAIDS_GROWN, raid->szDevPath);
        // The record keeps the old uuid: a failed re-create assembles by it.
        if (KESTRaidUUIDGet(raid->szDevPath, raid->szUUID, sizeof raid->szUUID) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get original UUID of RAID: %s", raid->szDevPath);
        } else if (!Recreate(pRequest, dataOffset)) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to migrate RAID %s", raid->szDevPath);
        } else {
            migrated = true;
            result = UpdateBlocks(pRequest) ? 0 : -1;
        }
        if (deactivated && KESTLvmVgActivate(vgPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to activate %s", vgPath);
            if (KESTLvmVgActivate(vgPath) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to activate %s", vgPath);
            }
            result = -1;
        }
    }
    if (lock >= 0) {
        KESTSpaceUnlock(lock);
    }
    if (migrated && space->deviceType == SPACE_DEVICE_TYPE_CUSTOM && vgPath[0] == '\0') {
        CarryUuidIntoLayers(pRequest);
    }
    KESTSpaceProgressTextSend(pRequest->pfnProgress, SPACE_EVENT_SPACE_END, space->szSpacePath);
    if (volumes) {
        KESTSpaceProgressTextSend(pRequest->pfnProgress, SPACE_EVENT_VOLUMES_END, nullptr);
    }
    return result;
}
