/*
 * Decides whether one space satisfies a filter. Each filter field that is set is one condition, a
 * null field asks for nothing, and the space passes only when all the set conditions hold. Plain
 * fields are compared as exact text, while the RAID path and the member disk are looked up in the
 * space's array list. The code keeps no state and changes neither argument, so the enumeration can
 * test one record before and again after its status is merged.
 */
#include <cstring>

#include "kest_space.h"
#include "qlib_log.h"
#include "raid/md_names.h"

namespace {

bool Equal(const char *want, const char *have)
{
    return strcmp(want, have) == 0;
}

// The pool is left out: its space path is not accepted as a name.
bool OwnDevice(int spaceType)
{
    return spaceType == SPACE_TYPE_VOLUME || spaceType == SPACE_TYPE_ISCSI ||
           spaceType == SPACE_TYPE_SSD_CACHE || spaceType == SPACE_TYPE_UNUSED;
}

bool SpacePathMatches(const char *path, const SPACE_INFO *space)
{
    if (space->spaceType == SPACE_TYPE_POOL) {
        // A pool's space path is no name of it.
        return false;
    }
    if (space->spaceType > SPACE_TYPE_UNUSED || !OwnDevice(space->spaceType)) {
        QLIB_LOG(LOG_ERR, "%s:%d bad space type: %d", space->spaceType);
        return false;
    }
    return Equal(path, space->szSpacePath);
}

// How a member is found depends on the device type: spaces built on arrays ask their RAID list, a
// single disk compares itself.
bool MemberDiskMatches(const char *disk, const SPACE_INFO *space)
{
    switch (space->deviceType) {
    case SPACE_DEVICE_TYPE_HYBRID:
    case SPACE_DEVICE_TYPE_CUSTOM:
    case SPACE_DEVICE_TYPE_EBOX:
    case SPACE_DEVICE_TYPE_EBOX_MIXED:
    case SPACE_DEVICE_TYPE_MULTIPLE: {
        RAID_SEARCH_FILTER filter{};
        filter.szText = disk;
        filter.textKind = RAID_SEARCH_MEMBER_DISK;
        return KESTRaidListSearch(space->pRaidList, &filter, nullptr) >= 1;
    }
    case SPACE_DEVICE_TYPE_SINGLE: {
        char mine[64];
        char wanted[64];
        // Both paths are reduced by the same helper before they are compared; if either cannot be
        // reduced, the disk does not match.
        return kest::storage::BareDiskOf(space->szDevPath, mine) &&
               kest::storage::BareDiskOf(disk, wanted) && Equal(mine, wanted);
    }
    // For other device types the member disk rules nothing out.
    default:
        return true;
    }
}

bool RaidPathMatches(const char *path, const SPACE_INFO *space)
{
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo != nullptr && Equal(path, node->pInfo->szDevPath)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns 1 or 0, and 0 when either argument is null. A filter with no field set accepts every
// space.
int KESTSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace)
{
    if (pFilter == nullptr || pSpace == nullptr) {
        return 0;
    }
    const SPACE_FILTER &f = *pFilter;
    const SPACE_INFO &s = *pSpace;
    // Types are tested as bits, so a mask of 3 accepts both type 1 and type 2. A space without a
    // volume group fails any condition on the group.
    bool match =
        (f.pSpaceTypeMask == nullptr || (*f.pSpaceTypeMask & s.spaceType) != 0) &&
        (f.szRaidPath == nullptr || RaidPathMatches(f.szRaidPath, &s)) &&
        (f.szSpacePath == nullptr || SpacePathMatches(f.szSpacePath, &s)) &&
        (f.szDevPath == nullptr || Equal(f.szDevPath, s.szDevPath)) &&
        // Only spaces inside a pool carry another device as pool path.
        (f.szPoolPath == nullptr ||
         (!Equal(s.szPoolPath, s.szDevPath) && Equal(f.szPoolPath, s.szPoolPath))) &&
        (f.szVgUUID == nullptr || (s.pVgInfo != nullptr && Equal(f.szVgUUID, s.pVgInfo->szUUID))) &&
        (f.szMemberDisk == nullptr || MemberDiskMatches(f.szMemberDisk, &s)) &&
        (f.pState == nullptr || *f.pState == s.status.state) &&
        (f.szVgPath == nullptr || (s.pVgInfo != nullptr && Equal(f.szVgPath, s.pVgInfo->szPath)));
    return match ? 1 : 0;
}
