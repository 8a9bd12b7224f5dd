// The space list: the map joined with the running arrays, the builds and the layers.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text_lines.h"
#include "kest_disk.h"
#include "kest_fs.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "raid/md_names.h"
#include "space_map_read.h"
#include "space_state_folder.h"
#include "unique_fd.h"

namespace {

// Pools are absent on purpose: Refresh sizes them from their group alone, and the enumeration
// tests for them separately.
bool OwnsDevice(int type)
{
    return type == SPACE_TYPE_VOLUME || type == SPACE_TYPE_ISCSI || type == SPACE_TYPE_SSD_CACHE ||
           type == SPACE_TYPE_UNUSED;
}

// A text cut to its field.
template <size_t N>
void Copy(char (&field)[N], const char *value)
{
    // At most N - 1 bytes are looked at, so a field of 64 keeps 63 and the terminator always fits.
    size_t length = strnlen(value, N - 1);
    memcpy(field, value, length);
    field[length] = '\0';
}

// The map's raw records: their number (0 without a map), or -1. Only root's
// own file in root's own folder is the map, read through their descriptors.
int ReadMap(SPACE_INFO **ppRaw)
{
    kest::base::UniqueFd map(kest::storage::OpenStateFile(SPACE_MAP_NAME));
    if (!map.Valid()) {
        // Only a missing map counts as an empty one. Any other failure to open must be an error,
        // or a map that was refused would look like a system without spaces.
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d " SPACE_MAP_FILE " is not root's alone: it is not read");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return kest::storage::ReadSpaceMapFrom(map.Get(), SPACE_MAP_FILE, ppRaw);
}

// ---- Refreshing a map record from the running system ----

// The arrays of the list that run now, read afresh, in list order; each
// keeps the uuid the map gave, which a live read does not carry.
RAID_LIST *ReadRaids(const RAID_LIST *raw)
{
    RAID_LIST *list = nullptr;
    for (; raw != nullptr; raw = raw->pNext) {
        if (raw->pInfo == nullptr) {
            continue;
        }
        RAID_INFO *info = nullptr;
        // An array named in the map that cannot be read now is dropped from the list, which is how
        // a pool whose arrays are all gone ends up with a null list.
        if (KESTRaidInfoGet(raw->pInfo->szDevPath, &info) != 1) {
            KESTRaidInfoFree(info);
            continue;
        }
        snprintf(info->szUUID, sizeof info->szUUID, "%s", raw->pInfo->szUUID);
        // The list owns the array only after a successful push; until then it has to be freed
        // here.
        if (KESTRaidListPush(&list, info) != 0) {
            KESTRaidInfoFree(info);
        }
    }
    return list;
}

// A copy of the group whose volumes have the sizes of their nodes now.
LVM_VG_INFO *CopyGroup(const LVM_VG_INFO &raw)
{
    // The copy shares nothing with the map record: texts are copied and both lists are rebuilt, so
    // the raw list can be freed while the copy lives on.
    LVM_VG_INFO *vg = KESTLvmVgInfoAlloc();
    if (vg == nullptr) {
        return nullptr;
    }
    memcpy(vg->szName, raw.szName, sizeof vg->szName);
    memcpy(vg->szPath, raw.szPath, sizeof vg->szPath);
    memcpy(vg->szUUID, raw.szUUID, sizeof vg->szUUID);
    vg->status = raw.status;
    vg->designedPvCount = raw.designedPvCount;
    vg->totalSize = raw.totalSize;
    vg->freeSize = raw.freeSize;
    vg->extentSize = raw.extentSize;
    for (int i = 0; i < QLIBCSzListCount(raw.pPvList); ++i) {
        QLIBCSzListPush(&vg->pPvList, QLIBCSzListItem(raw.pPvList, i));
    }
    vg->pLvList = KESTLvmLvInfoListDup(raw.pLvList);
    for (LVM_LV_INFO *lv = vg->pLvList; lv != nullptr; lv = lv->pNext) {
        uint64_t bytes = 0;
        // When the node's size cannot be read, the volume keeps the size recorded in the map.
        if (KESTSpaceDeviceSizeGet(lv->szDmPath, &bytes) == 0) {
            lv->size = bytes;
        }
    }
    return vg;
}

// Counts only nodes that carry an array; a node without one does not make a space a multiple-array
// space.
int RaidCount(const RAID_LIST *list)
{
    int count = 0;
    for (; list != nullptr; list = list->pNext) {
        count += list->pInfo != nullptr ? 1 : 0;
    }
    return count;
}

// True as soon as one member of any array lies on the given partition number. Member paths that
// cannot be parsed are passed over.
bool SomeMemberOnPartition(const RAID_LIST *list, int partNo)
{
    for (; list != nullptr; list = list->pNext) {
        for (const RAID_DISK_INFO *disk = list->pInfo ? list->pInfo->pDiskList : nullptr;
             disk != nullptr; disk = disk->pNext) {
            KEST_DISK_PATH path;
            if (KESTDiskPathParse(disk->szDevPath, &path) == 0 && path.partNo == partNo) {
                return true;
            }
        }
    }
    return false;
}

// Works from the array numbers first, then from the form of the device path, and sets the
// redundancy to fit. It needs the refreshed arrays and group, so it runs after they are in place.
void DeriveDeviceType(SPACE_INFO &space)
{
    bool above100 = false;
    bool upTo100 = false;
    for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
        int number = 0;
        // Number 100 still counts as low. Arrays 2 and 101 together give the mixed type, 101 alone
        // gives the plain expansion-unit type.
        if (node->pInfo != nullptr && kest::storage::MdNumberOf(node->pInfo->szDevPath, &number)) {
            (number > 100 ? above100 : upTo100) = true;
        }
    }
    const RAID_INFO *first = space.pRaidList ? space.pRaidList->pInfo : nullptr;
    if (above100) {
        // Old expansion-unit arrays keep the redundancy they had.
        space.deviceType = upTo100 ? SPACE_DEVICE_TYPE_EBOX_MIXED : SPACE_DEVICE_TYPE_EBOX;
        return;
    }
    if (kest::core::StartsWith(space.szDevPath, "/dev/md")) {
        space.deviceType = SPACE_DEVICE_TYPE_CUSTOM;
    } else if (kest::core::StartsWith(space.szDevPath, "/dev/vg")) {
        // The order of the tests matters: a member on partition 5 makes the space hybrid even if
        // it also has several arrays with members on partition 3.
        if (first != nullptr && first->pDiskList != nullptr &&
            SomeMemberOnPartition(space.pRaidList, 5)) {
            space.deviceType = SPACE_DEVICE_TYPE_HYBRID;
        } else if (space.pVgInfo != nullptr && RaidCount(space.pRaidList) > 1 &&
                   SomeMemberOnPartition(space.pRaidList, 3)) {
            space.deviceType = SPACE_DEVICE_TYPE_MULTIPLE;
        } else {
            space.deviceType = SPACE_DEVICE_TYPE_CUSTOM;
        }
    } else {
        // A bare disk counts as a single-disk space unless its port is unknown or the boot port.
        DISK_PORT_TYPE port = KESTExternalDiskPortCheck(space.szDevPath);
        space.deviceType = port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT
                               ? SPACE_DEVICE_TYPE_CUSTOM
                               : SPACE_DEVICE_TYPE_SINGLE;
    }
    // Only hybrid spaces carry a redundancy number, taken from the first array: 1 for RAID 1 or
    // RAID 5, 2 for RAID 6, and 1 with a logged error for a level not expected here.
    if (space.deviceType != SPACE_DEVICE_TYPE_HYBRID) {
        space.redundancy = 0;
    } else if (first == nullptr || first->level == RAID_LEVEL_RAID1 ||
               first->level == RAID_LEVEL_RAID5) {
        space.redundancy = 1;
    } else if (first->level == RAID_LEVEL_RAID6) {
        space.redundancy = 2;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d unknown RAID level: %d", first->level);
        space.redundancy = 1;
    }
}

// Arrays with no redundancy of their own, or made for one disk, have nothing to resync from; their
// progress is that of a disk copy instead.
bool CopiesDisks(const RAID_INFO &raid)
{
    return raid.level == RAID_LEVEL_RAID0 || raid.level == RAID_LEVEL_LINEAR ||
           raid.designedDisks == 1;
}

// Sums the progress of all arrays into one pair and collects their faults as flags. The old values
// copied from the map are cleared first, since everything below adds to them.
void DeriveStatus(SPACE_INFO &space)
{
    SPACE_STATUS &status = space.status;
    status.flags = 0;
    status.done = 0;
    status.total = 0;
    for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr) {
            continue;
        }
        // A crashed array adds its flag and nothing else, so its sync numbers cannot make the
        // space look as if it were syncing.
        if (raid->status == RAID_STATUS_CRASHED) {
            status.flags |= SPACE_FLAG_CRASHED;
            continue;
        }
        if (raid->sync.state == RAID_SYNC_RUNNING) {
            status.done += raid->sync.done;
            status.total += raid->sync.total;
        } else if (raid->sync.state == RAID_SYNC_PENDING) {
            // Waiting work counts in the total but not as done. One array at 30 of 100 and another
            // pending with 100 show 30 of 200.
            status.total += raid->sync.total;
        } else if (raid->sync.state == RAID_SYNC_NONE && CopiesDisks(*raid)) {
            uint64_t done = 0;
            uint64_t total = 0;
            // Without a running copy that can be read, the array adds nothing to the sums.
            if (KESTDiskDDProgressGet(raid->szDevPath, &done, &total) == 0) {
                status.done += done;
                status.total += total;
            }
        }
        if (raid->status == RAID_STATUS_DEGRADED) {
            status.flags |= SPACE_FLAG_DEGRADED;
        }
    }
    const RAID_INFO *first = space.pRaidList ? space.pRaidList->pInfo : nullptr;
    // A non-zero total is what makes the space syncing. The kind of task is named after the first
    // array, even when another one is doing the work.
    if (status.total != 0 && first != nullptr) {
        status.state = SPACE_STATE_SYNCING;
        if (CopiesDisks(*first)) {
            status.task = SPACE_TASK_DISK_COPY;
        } else if (first->level == RAID_LEVEL_RAID1) {
            status.task = SPACE_TASK_RAID1_SYNC;
        } else if (first->level == RAID_LEVEL_RAID5 || first->level == RAID_LEVEL_RAID6 ||
                   first->level == RAID_LEVEL_RAID10) {
            status.task = SPACE_TASK_RAID_SYNC;
        } else {
            status.task = SPACE_TASK_NONE;
        }
    } else {
        status.state = SPACE_STATE_IDLE;
        status.task = SPACE_TASK_NONE;
    }
    // Group status 1 is the normal one; any other value raises the flag without changing the
    // state.
    if (space.pVgInfo != nullptr && space.pVgInfo->status != 1) {
        status.flags |= SPACE_FLAG_VG_ABNORMAL;
    }
}

// Asks where the disks of all arrays sit, taken together. When the list cannot be allocated or the
// disks cannot be placed, the container type copied from the map record stays.
void DeriveContainer(SPACE_INFO &space)
{
    // This depends on the device type, so DeriveDeviceType has to run before.
    if (space.deviceType == SPACE_DEVICE_TYPE_SINGLE) {
        space.containerType = SPACE_CONTAINER_INTERNAL;
        return;
    }
    PQLIBSZLIST disks = QLIBCSzListAlloc(512);
    if (disks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc disk list");
        return;
    }
    for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
        for (const RAID_DISK_INFO *disk = node->pInfo ? node->pInfo->pDiskList : nullptr;
             disk != nullptr; disk = disk->pNext) {
            QLIBCSzListPush(&disks, disk->szDevPath);
        }
    }
    SPACE_DISK_CONTAINER container{};
    if (KESTSpaceDiskListContainerType(disks, &container) == 0) {
        space.containerType = container.containerType;
    } else {
        // The same line as the list's allocation, by the system's own wording;
        // the call has logged what it could not place.
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc disk list");
    }
    QLIBCSzListFree(disks);
}

// A copy of a map record as the running system shows it now, or null.
SPACE_INFO *Refresh(const SPACE_INFO &raw)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    if (space == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                 raw.szDevPath, raw.szSpacePath);
        return nullptr;
    }
    // The raw copy brings the map record's own pointers along. The link, the arrays and the group
    // are replaced at once, because a record that kept them would free what the raw list still
    // owns.
    memcpy(space, &raw, sizeof *space);
    space->pNext = nullptr;
    space->pRaidList = ReadRaids(raw.pRaidList);
    space->pVgInfo = raw.pVgInfo != nullptr ? CopyGroup(*raw.pVgInfo) : nullptr;
    // With a group the space takes the group's total size; without one the device itself is asked,
    // and a failure leaves 0 rather than the stale size of the map.
    if (OwnsDevice(space->spaceType)) {
        space->size = 0;
        if (space->pVgInfo != nullptr) {
            space->size = space->pVgInfo->totalSize;
        } else if (KESTSpaceDeviceSizeGet(space->szDevPath, &space->size) != 0) {
            space->size = 0;
        }
    } else if (space->spaceType == SPACE_TYPE_POOL) {
        space->size = space->pVgInfo != nullptr ? space->pVgInfo->totalSize : 0;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d bad space type: %d", space->spaceType);
    }
    // The device type comes first because the container depends on it.
    DeriveDeviceType(*space);
    DeriveStatus(*space);
    DeriveContainer(*space);
    // The map uses this fixed word in place of a path; readers of the list get the pool's path
    // instead.
    if (strcmp(space->szSpacePath, "@storage_pool") == 0) {
        Copy(space->szSpacePath, space->szPoolPath);
    }
    memset(space->szSnapshotOrgDev, 0, sizeof space->szSnapshotOrgDev);
    return space;
}

// The records of a refreshed pool's volumes and LUNs that match, in the
// group's order; they share one copy of the group and one read of the
// arrays. The filter sees each record as it is handed out.
void AppendPoolVolumes(const SPACE_INFO &raw, const SPACE_INFO &pool, const SPACE_FILTER &filter,
                       SPACE_INFO *&result)
{
    // The caller has made sure that the pool has a group; one without volumes needs no copies.
    if (pool.pVgInfo->pLvList == nullptr) {
        return;
    }
    // The pool record keeps its own group and arrays. The volumes get a separate set, so either
    // can be freed without the other.
    LVM_VG_INFO *vg = CopyGroup(*pool.pVgInfo);
    RAID_LIST *raids = ReadRaids(raw.pRaidList);
    // One reference is this function's, given back at the end.
    if (vg != nullptr) {
        vg->refCount = 1;
    }
    if (raids != nullptr) {
        raids->refCount = 1;
    }
    for (const LVM_LV_INFO *lv = pool.pVgInfo->pLvList; lv != nullptr; lv = lv->pNext) {
        SPACE_INFO *space = KESTSpaceInfoAlloc();
        if (space == nullptr) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                     lv->szPath, lv->szReference);
            continue;
        }
        // Each volume starts as a copy of its pool and so inherits its device type, status,
        // container and pool path; only what is the volume's own is replaced below.
        memcpy(space, &pool, sizeof *space);
        space->pNext = nullptr;
        space->spaceType = lv->type;
        space->size = lv->size;
        Copy(space->szSpacePath, lv->szReference);
        Copy(space->szDevPath, lv->szPath);
        // The pool path stays the pool's device: it marks the space as inside the pool.
        space->pVgInfo = vg;
        // The group and arrays are shared by all records made here, so a change made through one
        // volume shows in the others.
        space->pRaidList = raids;
        if (vg != nullptr) {
            vg->refCount += 1;
        }
        if (raids != nullptr) {
            raids->refCount += 1;
        }
        // A rejected record is freed in the usual way, which gives back the two references taken
        // just above.
        if (KESTSpaceFilterMatch(&filter, space)) {
            KESTSpaceInfoPush(&result, space);
        } else {
            KESTSpaceInfoFree(space);
        }
    }
    // With three volumes kept, each count goes from 1 to 4 in the loop and drops to 3 here, one
    // for each record.
    KESTLvmVgInfoFree(vg);
    KESTRaidListFree(raids);
}

// ---- Builds ----

// The later steps have no progress of their own: those of the first range
// show one unit done, those of the second none.
constexpr int kStepsOneDoneFirst = 8;
constexpr int kStepsOneDoneLast = 13;
constexpr int kStepsNoneDoneFirst = 14;
constexpr int kStepsNoneDoneLast = 16;

// Both ends belong to the range.
bool BuildStepIn(int step, int first, int last)
{
    return step >= first && step <= last;
}

// Fills in done and total by the step the build has reached. It expects a zeroed status: the disk
// copy adds to it, and some steps leave the total untouched.
void AddBuildProgress(const SPACE_BUILD_INFO &build, SPACE_STATUS &status)
{
    // Without a device there is nothing to ask, and the progress stays at zero whatever the step
    // is.
    if (QLIBCSzListCount(build.pBuildingDevices) < 1) {
        return;
    }
    const char *first = QLIBCSzListItem(build.pBuildingDevices, 0);
    const int step = build.step;
    if (step == SPACE_BUILD_STEP_DISK_COPY) {
        // One list entry may name several devices separated by blanks. strsep writes into the text
        // it splits, so it works on a copy; two blanks in a row give an empty name, which is
        // skipped.
        std::string devices = first;
        for (char *cursor = &devices[0], *device; (device = strsep(&cursor, " ")) != nullptr;) {
            uint64_t done = 0;
            uint64_t total = 0;
            if (*device != '\0' && KESTDiskDDProgressGet(device, &done, &total) == 0) {
                status.done += done;
                status.total += total;
            }
        }
    } else if (BuildStepIn(step, SPACE_BUILD_STEP_RAID_FIRST, SPACE_BUILD_STEP_RAID_LAST)) {
        // The whole device list is handed over here, while the file system steps ask about the
        // first device only.
        if (KESTRaidRebuildProgressCalculate(build.pBuildingDevices, &status.done, &status.total) !=
            0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID building status");
        }
    } else if (step == SPACE_BUILD_STEP_MKFS) {
        KESTFSMkfsStatusGet(first, &status.done, &status.total);
    } else if (step == SPACE_BUILD_STEP_FS_EXPAND) {
        float percent = 0;
        if (KESTFSExpandProgressGet(first, &percent) == 0) {
            // The fraction is dropped, so 42.7 becomes 42 of 100, and a negative value becomes 0.
            status.done = percent > 0 ? static_cast<uint64_t>(percent) : 0;
            status.total = 100;
        }
    } else if (BuildStepIn(step, kStepsOneDoneFirst, kStepsOneDoneLast)) {
        // The total stays 0, so these steps give no ratio; a reader must not divide by it.
        status.done = 1;
    } else if (BuildStepIn(step, kStepsNoneDoneFirst, kStepsNoneDoneLast)) {
        status.done = 0;
    }
}

// The array a create task is making, from its disks.
void AddCreatedRaid(const SPACE_BUILD_INFO &build, SPACE_INFO &space)
{
    // The array does not run yet, so it is described from the build record alone, with no path or
    // uuid.
    RAID_INFO *raid = KESTRaidInfoAlloc();
    if (raid == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc RAID info");
        return;
    }
    const int disks = QLIBCSzListCount(build.pDisks);
    raid->level = build.raidLevel;
    // A spare is not part of the design: four disks with a spare give 3 designed disks, and the
    // last one, index 3, is marked as the spare.
    raid->designedDisks = disks - (build.addSpare ? 1 : 0);
    for (int i = 0; i < disks; ++i) {
        RAID_DISK_INFO *disk = KESTRaidDiskListAlloc();
        if (disk == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to alloc, errno=%m");
            // An array with only some of its disks would mislead, so it is given up as a whole and
            // the space is shown without it.
            KESTRaidInfoFree(raid);
            return;
        }
        snprintf(disk->szDevPath, sizeof disk->szDevPath, "%s", QLIBCSzListItem(build.pDisks, i));
        disk->status = build.addSpare && i == disks - 1 ? RAID_DISK_SPARE : RAID_DISK_NORMAL;
        KESTRaidDiskListPush(&raid->pDiskList, disk);
    }
    if (KESTRaidListPush(&space.pRaidList, raid) != 0) {
        KESTRaidInfoFree(raid);
    }
}

// Turns a build record into a space that Merge can compare with the real ones. Which path goes
// into which field matters, because SameSpace and the pool test in Merge read exactly these
// fields.
SPACE_INFO *FromBuild(const SPACE_BUILD_INFO &build)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    if (space == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc for space '%s'(type: '%d'). errno=%m",
                 build.szSpacePath, build.spaceType);
        return nullptr;
    }
    space->spaceType = build.spaceType;
    space->deviceType = build.deviceType;
    space->status.state = SPACE_STATE_BUILDING;
    space->status.task = build.buildTask;
    space->status.step = build.step;
    space->status.pid = build.pid;
    // Only the held tasks set a flag. For the others it stays 0, which tells TakeStatus to keep
    // the flags the space already has.
    if (build.buildTask == SPACE_BUILD_TASK_CACHE_HELD ||
        build.buildTask == SPACE_BUILD_TASK_NEW_SPACE_HELD) {
        space->status.flags = SPACE_FLAG_BUILDING;
    }
    switch (build.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
        Copy(space->szSpacePath, build.szSpacePath);
        Copy(space->szPoolPath, build.szPoolPath);
        // With RAID groups the build of a volume names its pool as device, and through it Merge
        // passes the status on to the whole pool. Otherwise the device stays empty and only the
        // volume itself is matched.
        if (QLIBCConfSupportRaidGroup()) {
            Copy(space->szDevPath, build.szPoolPath);
        }
        break;
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED:
        // The build's space path is the device here; the space path of the new record stays empty.
        Copy(space->szDevPath, build.szSpacePath);
        Copy(space->szPoolPath, build.szSpacePath);
        break;
    case SPACE_TYPE_SSD_CACHE:
        Copy(space->szDevPath, build.szSpacePath);
        break;
    default:
        break;
    }
    AddBuildProgress(build, space->status);
    // Other tasks work on a space that exists, whose arrays are read from the running system.
    if (build.buildTask == SPACE_BUILD_TASK_CREATE &&
        (build.deviceType == SPACE_DEVICE_TYPE_HYBRID ||
         build.deviceType == SPACE_DEVICE_TYPE_CUSTOM ||
         build.deviceType == SPACE_DEVICE_TYPE_MULTIPLE)) {
        AddCreatedRaid(build, *space);
    }
    return space;
}

// ---- Merging ----

// Whether two records stand for one space, judged by the first one's type.
bool SameSpace(const SPACE_INFO &judge, const SPACE_INFO &other)
{
    // Volumes and LUNs are known by their space path, the other types by their device. The types
    // of the two records are not compared, so the caller chooses which one judges.
    switch (judge.spaceType) {
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return strcmp(judge.szDevPath, other.szDevPath) == 0;
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
        return strcmp(judge.szSpacePath, other.szSpacePath) == 0;
    default:
        return false;
    }
}

// A record takes another's status; its own flags stay unless the other has some.
void TakeStatus(SPACE_INFO &space, const SPACE_INFO &from)
{
    // A degraded space that takes the status of a build without flags stays degraded. Flags above
    // 0 replace the old ones; they are not combined.
    int32_t flags = space.status.flags;
    space.status = from.status;
    if (from.status.flags <= 0) {
        space.status.flags = flags;
    }
}

// Joins the builds with the list in four passes, and their order counts: status for whole pools,
// then for single spaces, then for caches, and last the spaces that are still being made. Builds
// moved into the result leave the build list; the caller frees the rest.
void Merge(SPACE_INFO *&result, SPACE_INFO *&builds)
{
    for (const SPACE_INFO *build = builds; build != nullptr; build = build->pNext) {
        for (SPACE_INFO *space = result; space != nullptr; space = space->pNext) {
            // A build without a device names no pool.
            if ((space->spaceType == SPACE_TYPE_POOL && SameSpace(*space, *build)) ||
                (build->szDevPath[0] != '\0' && strcmp(build->szDevPath, space->szPoolPath) == 0)) {
                TakeStatus(*space, *build);
            }
        }
    }
    // Runs after the pool pass so that a build of the space itself wins over one that only
    // concerns its pool.
    for (const SPACE_INFO *build = builds; build != nullptr; build = build->pNext) {
        for (SPACE_INFO *space = result; space != nullptr; space = space->pNext) {
            if (space->spaceType != SPACE_TYPE_POOL && SameSpace(*space, *build)) {
                TakeStatus(*space, *build);
            }
        }
    }
    // A volume whose cache is being built shows it on the cache too.
    for (const SPACE_INFO *space = result; space != nullptr; space = space->pNext) {
        if ((space->spaceType != SPACE_TYPE_VOLUME && space->spaceType != SPACE_TYPE_ISCSI) ||
            (space->status.task != SPACE_BUILD_TASK_CACHE_HELD &&
             space->status.task != SPACE_BUILD_TASK_CACHE)) {
            continue;
        }
        // A cache record holds the uuid of its volume in its space path, which is what joins the
        // two. The text belongs to this loop and is freed below.
        char *uuid = KESTSpaceUUIDGet(space);
        if (uuid == nullptr) {
            continue;
        }
        for (SPACE_INFO *cache = result; cache != nullptr; cache = cache->pNext) {
            if (cache->spaceType == SPACE_TYPE_SSD_CACHE && strcmp(cache->szSpacePath, uuid) == 0) {
                TakeStatus(*cache, *space);
                break;
            }
        }
        free(uuid);
    }
    // New spaces appear while they are made.
    for (SPACE_INFO *build = builds, *next = nullptr; build != nullptr; build = next) {
        // Moving a build to the other list changes its link, so the next one is taken first.
        next = build->pNext;
        int task = build->status.task;
        // Only tasks that make a space may add one; a build that changes an existing space has
        // done its part in the passes above.
        if (task != SPACE_BUILD_TASK_CREATE && task != SPACE_BUILD_TASK_NEW_SPACE &&
            task != SPACE_BUILD_TASK_NEW_SPACE_HELD && task != SPACE_BUILD_TASK_NEW_SPACE_OTHER) {
            continue;
        }
        bool known = false;
        // The result already includes builds moved earlier in this loop, so two builds of one
        // space add it once.
        for (const SPACE_INFO *space = result; space != nullptr && !known; space = space->pNext) {
            known = SameSpace(*build, *space);
        }
        if (!known) {
            // The record must leave the build list before it is pushed, or it would be owned by
            // both lists and freed twice.
            KESTSpaceInfoPush(&result, KESTSpaceSplitFromList(&builds, build));
        }
    }
}

}  // namespace

// Reads the map, refreshes each record from the running system, adds the volumes of pools, merges
// the builds and filters the outcome. Returns the number of spaces, or -1 with the caller's list
// untouched. The list pointer must be null on entry, and the caller frees what it gets; with a
// count of 0 it stays null.
int KESTSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList)
{
    if (pFilter == nullptr || ppList == nullptr || *ppList != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A layer's device names the space it lies on.
    SPACE_FILTER filter = *pFilter;
    // The filter copy may point into this buffer, so it has to live as long as the filter is used.
    // If the path is not that of a layer, the caller's own device path is kept.
    char spaceDevice[SPACE_DEV_PATH_SIZE];
    if (filter.szDevPath != nullptr &&
        KESTVirtualSpaceLayerSpacePathGet(filter.szDevPath, spaceDevice, sizeof spaceDevice) == 0) {
        filter.szDevPath = spaceDevice;
    }

    SPACE_INFO *raw = nullptr;
    if (ReadMap(&raw) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to parse spaces of /tmp/space/space_mapping.xml");
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum spaces from mapping file");
        return -1;
    }
    SPACE_INFO *result = nullptr;
    for (const SPACE_INFO *record = raw; record != nullptr; record = record->pNext) {
        if (record->spaceType != SPACE_TYPE_POOL && !OwnsDevice(record->spaceType)) {
            QLIB_LOG(LOG_ERR, "%s:%d bad space type: %s(%d) ", record->szDevPath,
                     record->spaceType);
            // One record of an unknown type is left out; the rest of the map still counts.
            continue;
        }
        SPACE_INFO *space = Refresh(*record);
        if (space == nullptr) {
            continue;
        }
        if (space->spaceType == SPACE_TYPE_POOL) {
            // A pool whose group or arrays are gone is not there, nor its volumes.
            if (space->pVgInfo == nullptr || space->pRaidList == nullptr) {
                KESTSpaceInfoFree(space);
                continue;
            }
            // The volumes come before their pool in the list, and are added whether or not the
            // pool itself passes the filter, since it may be freed just below.
            AppendPoolVolumes(*record, *space, filter, result);
        }
        if (KESTSpaceFilterMatch(&filter, space)) {
            KESTSpaceInfoPush(&result, space);
        } else {
            KESTSpaceInfoFree(space);
        }
    }
    // The refreshed records hold their own groups and arrays, so the raw list is no longer needed.
    KESTSpaceInfoFree(raw);

    SPACE_BUILD_INFO *builds = nullptr;
    if (KESTSpaceBuildFileGet(&builds) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to parse building space file");
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum spaces from building file");
        // Without the builds the status of the spaces could be wrong, so no partial list is handed
        // out.
        KESTSpaceInfoFree(result);
        return -1;
    }
    SPACE_INFO *built = nullptr;
    for (const SPACE_BUILD_INFO *build = builds; build != nullptr; build = build->pNext) {
        // A build that cannot be turned into a space is skipped, not an error.
        if (SPACE_INFO *space = FromBuild(*build)) {
            KESTSpaceInfoPush(&built, space);
        }
    }
    KESTSpaceBuildFileObjectFree(builds);
    Merge(result, built);
    KESTSpaceInfoFree(built);

    int count = 0;
    for (SPACE_INFO *space = result, *next = nullptr; space != nullptr; space = next) {
        next = space->pNext;
        // The second test is needed because Merge has changed states and added spaces since the
        // first: a space listed as idle may now be building, and a new one has not been tested at
        // all.
        if (KESTSpaceFilterMatch(&filter, space)) {
            ++count;
        } else {
            KESTSpaceInfoFree(KESTSpaceSplitFromList(&result, space));
        }
    }
    for (SPACE_INFO *space = result; space != nullptr; space = space->pNext) {
        // A failed check is only logged; the space stays in the list and in the count.
        if (KESTVirtualSpaceInfoCheck(space) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to check virtual space. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    }
    *ppList = result;
    return count;
}
