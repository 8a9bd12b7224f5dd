// Storing the space map, and rebuilding it from the running arrays and groups.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include "core_clock.h"
#include "file_replace.h"
#include "kest_disk.h"
#include "kest_fs.h"
#include "kest_lvm.h"
#include "kest_raid.h"
#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "space_int_xml.h"

namespace {

// How long a store waits for QLIB_LOCK_SPACE before it gives up with QLIB_ERR_LOCK_FAILED.
constexpr int kLockTimeoutSeconds = 50;
// The temporary as the log lines name it; the real one is a fresh name
// beside the map.
constexpr const char *kMapTmp = SPACE_MAP_FILE ".tmp";

using kest::core::ReplaceFile;
using kest::core::ReplaceStep;

// The map file itself: 0, or -1. Written by name inside root's own folder,
// which nobody else can add names to, nor take from root in the sticky /tmp.
int StoreMap(const SPACE_INFO *list)
{
    // The folder has to stand before ReplaceFile runs, as the new text is first written beside the
    // map and then renamed over it.
    if (KESTSpaceTmpFolderCreate() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create '/tmp/space'");
        return -1;
    }
    // The text goes without member disks here; StoreHistory passes true for its copy. Each failed
    // step has its own log line, written while errno still tells about that step, and all of them
    // end in QLIB_ERR_WRITE_FAILED.
    switch (ReplaceFile(SPACE_MAP_FILE, kest::storage::xml::MapText(list, false))) {
    case ReplaceStep::kDone:
        return 0;
    case ReplaceStep::kOpen:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        break;
    case ReplaceStep::kWrite:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write '%s', errno=%m", kMapTmp);
        break;
    case ReplaceStep::kRename:
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to rename " SPACE_MAP_FILE ".tmp to " SPACE_MAP_FILE ", errno=%m");
        break;
    }
    QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    return -1;
}

// The dated copy with the member disks: 0, or -1.
int StoreHistory(const SPACE_INFO *list)
{
    time_t now = kest::core::Now();
    struct tm local;
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    }
    // The umask is cleared so that the folder gets exactly 0700 whatever the caller's mask, and
    // put back right after, since it belongs to the whole process. errno is saved first, because
    // later calls may change it before it is tested and logged.
    mode_t saved = umask(0);
    int made = mkdir(SPACE_HISTORY_FOLDER, 0700);
    int error = errno;
    umask(saved);
    // A folder left by an earlier store is the normal case, so EEXIST goes on to the write.
    if (made != 0 && error != EEXIST) {
        errno = error;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : /etc/space , errno=%m");
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    std::string path = std::string(SPACE_HISTORY_FOLDER "/space_history_") + stamp + ".xml";
    std::string tmp = path + ".tmp";  // as the log lines name it
    switch (ReplaceFile(path, kest::storage::xml::MapText(list, true))) {
    case ReplaceStep::kDone:
        return 0;
    case ReplaceStep::kOpen:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen %s, errno=%m", tmp.c_str());
        break;
    case ReplaceStep::kWrite:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write '%s', errno=%m", tmp.c_str());
        break;
    case ReplaceStep::kRename:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename '%s' to '%s', errno=%m", tmp.c_str(),
                 path.c_str());
        break;
    }
    QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    return -1;
}

// Keeps the newest history copies; their names sort by date.
void PruneHistory()
{
    DIR *dir = opendir(SPACE_HISTORY_FOLDER);
    if (dir == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir '%s', errno=%m", SPACE_HISTORY_FOLDER);
        return;
    }
    std::vector<std::string> copies;
    while (struct dirent *entry = readdir(dir)) {
        struct stat st;
        // The prefix has 13 characters and the name must be longer than that. The entry itself is
        // examined, not what it points to, so a symbolic link or a folder of a matching name is
        // neither counted nor removed.
        if (strlen(entry->d_name) > 13 && strncmp(entry->d_name, "space_history", 13) == 0 &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            copies.emplace_back(entry->d_name);
        }
    }
    if (copies.size() > SPACE_HISTORY_KEEP) {
        // The stamp runs from year down to second at fixed widths, so plain text order is age
        // order: space_history_20240131_235959.xml sorts before space_history_20240201_000000.xml.
        std::sort(copies.begin(), copies.end());
        // Removes from the old end until SPACE_HISTORY_KEEP names are left. With 12 copies and a
        // keep of 10, i takes 0 and 1, and the ten newest stay. The sum on the left avoids a
        // subtraction that could wrap below zero.
        for (size_t i = 0; i + SPACE_HISTORY_KEEP < copies.size(); ++i) {
            unlinkat(dirfd(dir), copies[i].c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace

// Writes the map, then its history copy, then the descriptions, all under one exclusive lock.
// Returns 0, or -1 when the lock, the map or the history copy fails. Both lists are taken as const
// and stay the caller's to free.
int KESTSpaceMapFileStore(const SPACE_INFO *pList, const SPACE_META *pMetaList)
{
    kest::core::LockHold lock(QLIB_LOCK_SPACE, QLIB_LOCK_EXCLUSIVE, kLockTimeoutSeconds);
    if (!lock.Held()) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Cannot lock for volume/iSCSI description file. errno=[%X]",
                 QLIBCErrGet());
        return -1;
    }
    int result = StoreMap(pList);
    // When the map could not be written, neither the history nor the descriptions are touched.
    // Pruning runs even if the new copy failed, but a failed copy gives -1 and leaves the
    // descriptions unwritten.
    if (result == 0) {
        int history = StoreHistory(pList);
        PruneHistory();
        if (history != 0) {
            result = -1;
        } else if (KESTSpaceMetaDump2File(pMetaList) != 0) {
            // The map stands; the descriptions come back with the next store.
            QLIB_LOG(LOG_ERR, "%s:%d Failed to dump space meta data");
        }
    }
    // By now the files are written, so a failed release is logged and does not change the result.
    if (lock.Release() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unlock for volume/iSCSI description file. errno=[%X]",
                 QLIBCErrGet());
    }
    return result;
}

// ---- The dump: the map rebuilt from the disks ----

namespace {

// The two groups CarryForward asks for separately, so that it can look through pools, caches and
// unused spaces before volumes and LUNs.
constexpr int kPoolCacheUnusedMask = SPACE_TYPE_POOL | SPACE_TYPE_SSD_CACHE | SPACE_TYPE_UNUSED;
constexpr int kVolumeLunMask = SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI;

// Copies a text into a fixed field, cut to N - 1 characters and always terminated. N comes from
// the array type, so passing a plain pointer as the field does not compile.
template <size_t N>
void SetText(char (&field)[N], const char *text)
{
    snprintf(field, N, "%s", text);
}

// Owns both lists while the dump is built. The destructor frees them on each way out of
// KESTSpaceMapFileDump, so a record must not be freed elsewhere once it is in here.
struct DumpLists {
    SPACE_INFO *spaces = nullptr;  // what is stored
    SPACE_META *meta = nullptr;
    int count = 0;
    ~DumpLists()
    {
        KESTSpaceInfoFree(spaces);
        KESTSpaceMetaFree(meta);
    }
};

// Builds one description record from copies of the three texts, so the caller may free its strings
// afterwards. False means the record did not get into the list; the callers here go on without it.
bool AddMeta(SPACE_META **list, const char *path, const char *description, const char *reuseId)
{
    SPACE_META *meta = KESTSpaceMetaAlloc();
    if (meta == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc space meta, errno=%m");
        return false;
    }
    SetText(meta->szSpacePath, path);
    SetText(meta->szDescription, description);
    SetText(meta->szReuseSpaceId, reuseId);
    return KESTSpaceMetaPush(list, meta) == 0;
}

// Compares device paths such as /dev/md2 and passes over nodes without RAID info.
bool HoldsRaid(const SPACE_INFO *space, const char *raidPath)
{
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo != nullptr && strcmp(node->pInfo->szDevPath, raidPath) == 0) {
            return true;
        }
    }
    return false;
}

// Tells whether a space is already in the new list, by its device path. CarryForward needs this
// because a space over two arrays is met once for each of them.
bool Listed(const SPACE_INFO *list, const char *devPath)
{
    for (const SPACE_INFO *space = list; space != nullptr; space = space->pNext) {
        if (strcmp(space->szDevPath, devPath) == 0) {
            return true;
        }
    }
    return false;
}

// The space of the current map that an array belongs to, when it is not in
// the new list yet: 1 with the record, 0, -1.
int CarryForward(const RAID_INFO *raid, const SPACE_INFO *built, SPACE_INFO **ppFound)
{
    *ppFound = nullptr;
    // Both lists are working copies of the current map, freed below. The one record that is wanted
    // gets split off first and so outlives them.
    SPACE_INFO *pools = nullptr;
    if (KESTSpaceInfoEnumByType(kPoolCacheUnusedMask, &pools) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to enum pool. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    SPACE_INFO *volumes = nullptr;
    if (KESTSpaceInfoEnumByType(kVolumeLunMask, &volumes) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to enum volume/Lun. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        KESTSpaceInfoFree(pools);
        return -1;
    }
    SPACE_INFO *taken = nullptr;
    bool heldByPool = false;
    for (SPACE_INFO *space = pools; space != nullptr; space = space->pNext) {
        // The first holder ends the search even when it is already listed, and heldByPool then
        // keeps the volumes from being searched. Otherwise a volume holding the same array could
        // be carried forward as a second space. Breaking off also means the list is not walked
        // after the split.
        if (HoldsRaid(space, raid->szDevPath)) {
            heldByPool = true;
            if (!Listed(built, space->szDevPath)) {
                taken = KESTSpaceSplitFromList(&pools, space);
            }
            break;
        }
    }
    if (!heldByPool) {
        for (SPACE_INFO *space = volumes; space != nullptr; space = space->pNext) {
            if (HoldsRaid(space, raid->szDevPath)) {
                // Just a volume or LUN that is its own pool, with pool path and device path equal,
                // is a space of its own here. One that lies on another device's pool is not taken.
                if (strcmp(space->szPoolPath, space->szDevPath) == 0 &&
                    !Listed(built, space->szDevPath)) {
                    taken = KESTSpaceSplitFromList(&volumes, space);
                }
                break;
            }
        }
    }
    KESTSpaceInfoFree(pools);
    KESTSpaceInfoFree(volumes);
    if (taken == nullptr) {
        return 0;
    }
    // These types are stored under a fixed marker, so whatever path the old record had is
    // replaced. Volumes and LUNs keep theirs.
    switch (taken->spaceType) {
    case SPACE_TYPE_POOL:
        SetText(taken->szSpacePath, "@storage_pool");
        break;
    case SPACE_TYPE_UNUSED:
        SetText(taken->szSpacePath, "@unused");
        break;
    case SPACE_TYPE_SSD_CACHE:
        SetText(taken->szSpacePath, "@ssd_cache");
        break;
    default:
        break;
    }
    *ppFound = taken;
    return 1;
}

// The block an old expansion-unit array would carry: true, or false (logged).
bool MadeUpBlock(const RAID_INFO *raid, int number, LVM_VG_SB_LIST *groups, KEST_BLOCK *block)
{
    // Relies on the caller having reset the block and filled in the array's UUID. It starts as a
    // volume without LVM, and the search below for a group using this array as a physical volume
    // decides whether that holds.
    block->spaceType = SPACE_TYPE_VOLUME;
    QLIBCSzListPush(&block->pRaidUUIDs, raid->szUUID);
    block->lvm = 0;
    LVM_VG_SB_SEARCH byPv = {nullptr, raid->szDevPath};
    LVM_VG_SB *group = nullptr;
    int found = KESTLvmVgSbListSearch(groups, &byPv, &group);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to search LVM sb of '%s'", raid->szDevPath);
        return false;
    }
    if (found == 0) {
        // Without a group the reference comes from the array number: /dev/md105 gives /volumeX5.
        // DumpArray calls this for numbers above 100, so the result is at least 1.
        snprintf(block->szReference, sizeof block->szReference, "/volumeX%d", number - 100);
        return true;
    }
    int vg = 0;
    // With a group the volume is numbered after the group and not the array: /dev/vg3 gives
    // /volume3. A path without a number after /dev/vg fails the whole block.
    if (sscanf(group->szPath, "/dev/vg%d", &vg) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad vg path: '%s'", group->szPath);
        return false;
    }
    block->lvm = 1;
    SetText(block->szVgPath, group->szPath);
    SetText(block->szVgUUID, group->szUUID);
    block->pvCount = static_cast<uint32_t>(QLIBCSzListCount(group->pPvList));
    snprintf(block->szReference, sizeof block->szReference, "/volume%d", vg);
    return true;
}

// The group's logical volumes, each with the space it serves; those whose
// name says nothing are left out.
LVM_LV_INFO *NamedVolumes(const LVM_VG_SB *group, const KEST_BLOCK *block)
{
    // Works on a duplicate, so the group's own list stays whole for later lookups. Each node is
    // unlinked before it is parsed, then either freed or pushed to the kept list, so exactly one
    // side owns it.
    LVM_LV_INFO *copy = KESTLvmLvInfoListDup(group->pLvList);
    LVM_LV_INFO *kept = nullptr;
    while (copy != nullptr) {
        LVM_LV_INFO *lv = copy;
        copy = copy->pNext;
        lv->pNext = nullptr;
        KEST_POOL_LV_REQUEST request = {block, lv, group->szPath};
        int type = lv->type;
        if (KESTSpacePoolLvNameParse(&request, lv->szReference, sizeof lv->szReference, &type) !=
            0) {
            KESTLvmLvInfoListFree(lv);
            continue;
        }
        lv->type = type;
        KESTLvmLvInfoPush(&kept, lv);
    }
    return kept;
}

// A new record for the space of an array and its block, or null (logged).
SPACE_INFO *NewSpace(const RAID_INFO *raid, const KEST_BLOCK *block, const LVM_VG_SB *group)
{
    // The group may be null when the block names one that is not running; the record then has the
    // group's path and UUID from the block, status 0, and no sizes or volumes. The result belongs
    // to the caller.
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    if (space == nullptr) {
        return nullptr;
    }
    space->spaceType = static_cast<int32_t>(block->spaceType);
    switch (space->spaceType) {
    case SPACE_TYPE_SSD_CACHE:
        SetText(space->szSpacePath, (std::string("@ssd_cache:") + block->szReference).c_str());
        break;
    case SPACE_TYPE_UNUSED:
        SetText(space->szSpacePath, "@unused");
        break;
    case SPACE_TYPE_POOL:
        SetText(space->szSpacePath, "@storage_pool");
        break;
    // Volumes and LUNs go by the reference in their block, for instance /volume1.
    default:
        SetText(space->szSpacePath, block->szReference);
        break;
    }
    // The record needs its own copy, because the list the array came from is freed before the map
    // is stored.
    RAID_INFO *copy = KESTRaidInfoDup(raid);
    if (copy == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to dup RAID");
        KESTSpaceInfoFree(space);
        return nullptr;
    }
    // After a failed push the copy is not yet part of the space, so both are freed separately.
    if (KESTRaidListPush(&space->pRaidList, copy) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to push RAID info [%s] into list, errno=%m",
                 raid->szDevPath);
        KESTRaidInfoFree(copy);
        KESTSpaceInfoFree(space);
        return nullptr;
    }
    // Without LVM the array itself is the space's device, and no group info is attached.
    if (block->lvm != 1) {
        SetText(space->szDevPath, raid->szDevPath);
        return space;
    }
    space->pVgInfo = KESTLvmVgInfoAlloc();
    if (space->pVgInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc LVM VG info, errno=%m");
        KESTSpaceInfoFree(space);
        return nullptr;
    }
    LVM_VG_INFO *vg = space->pVgInfo;
    SetText(vg->szPath, block->szVgPath);
    SetText(vg->szUUID, block->szVgUUID);
    // The count the block was written with, which can differ from the number of arrays found
    // running.
    vg->designedPvCount = static_cast<int32_t>(block->pvCount);
    vg->status = 0;
    if (group != nullptr) {
        vg->status = 1;
        vg->totalSize = group->size;
        vg->freeSize = group->free;
        vg->extentSize = group->extentSize;
        vg->pLvList = NamedVolumes(group, block);
    }
    // With the group at /dev/vg1, a pool's device is the group itself, /dev/vg1, while the other
    // types use the single logical volume /dev/vg1/lv.
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        SetText(space->szDevPath, (std::string(block->szVgPath) + "/lv").c_str());
        break;
    case SPACE_TYPE_POOL:
        SetText(space->szDevPath, block->szVgPath);
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d unknown space type: %d", space->spaceType);
        break;
    }
    return space;
}

// A pool's volume descriptions from its metadata, then the space's own
// texts from its block.
void AddSpaceMeta(const SPACE_INFO *space, const KEST_BLOCK *block, SPACE_META **meta)
{
    // A failure in this part costs the pool's volume descriptions and nothing more: it is logged,
    // and the pool's own texts below are still added.
    if (space->spaceType == SPACE_TYPE_POOL) {
        PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
        PQLIBSZLIST keys = QLIBCSzListAlloc(256);
        if (hash == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to alloc hash");
        } else if (keys == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to alloc list");
        } else if (KESTSpacePoolMetaEnum(space->szDevPath, &hash) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to enum pool meta of '%s'", space->szDevPath);
        } else if (QLIBCSzHashEnumKey(hash, &keys) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to enum key of hash");
        } else {
            for (int i = 0; i < QLIBCSzListCount(keys); ++i) {
                const char *key = QLIBCSzListItem(keys, i);
                // Other keys of the pool's metadata are passed over. For a pool at /dev/vg1, the
                // key volume_1 describes the device /dev/vg1/volume_1.
                if (strncmp(key, "volume_", 7) == 0) {
                    std::string path = std::string(space->szDevPath) + "/" + key;
                    AddMeta(meta, path.c_str(), QLIBCSzHashGetValue(hash, key), "");
                }
            }
        }
        QLIBCSzListFree(keys);
        QLIBCSzHashFree(hash);
    }
    // An SSD cache gets no description record.
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED:
        AddMeta(meta, space->szDevPath, block->szDescription, block->szReuseId);
        break;
    default:
        break;
    }
}

// The texts the current space-meta file keeps for a carried-forward space.
void CarryMeta(const SPACE_INFO *space, SPACE_META **meta)
{
    SPACE_META *found = nullptr;
    // This has to happen before KESTSpaceMapFileStore writes the new descriptions over the file
    // being read. A space without a record there simply gets none.
    if (KESTSpaceMetaGet(space->szDevPath, &found) == 0 && found != nullptr) {
        AddMeta(meta, space->szDevPath, found->szDescription, found->szReuseSpaceId);
    }
    KESTSpaceMetaFree(found);
}

// Hands the space over to the dump. Its link is cleared first, since a record from CarryForward
// has been part of another list.
void Append(DumpLists *dump, SPACE_INFO *space)
{
    space->pNext = nullptr;
    KESTSpaceInfoPush(&dump->spaces, space);
    ++dump->count;
}

// One running array into the lists; an array that cannot be read is passed
// over.
void DumpArray(const RAID_INFO *listed, LVM_VG_SB_LIST *groups, KEST_BLOCK *block, DumpLists *dump)
{
    RAID_INFO raid = *listed;  // its uuid is filled here; the members stay the list's
    // With no member disks listed, neither UUID nor block is read. The array survives in the new
    // map just through the space the current map has for it, texts included; if there is none, or
    // it is already listed, nothing is added.
    if (raid.pDiskList == nullptr) {
        SPACE_INFO *space = nullptr;
        if (CarryForward(&raid, dump->spaces, &space) == 1) {
            CarryMeta(space, &dump->meta);
            Append(dump, space);
        }
        return;
    }
    if (KESTRaidUUIDGet(raid.szDevPath, raid.szUUID, sizeof raid.szUUID) != 1) {
        return;
    }
    // One block serves all arrays in turn, so what the previous array left in it must go before
    // this one is read.
    KESTSpaceBlockReset(block);
    int number = 0;
    if (sscanf(raid.szDevPath, "/dev/md%d", &number) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get mdId: %s", raid.szDevPath);
        return;
    }
    // Arrays up to /dev/md100 have their block read from them; from /dev/md101 on it is made up by
    // MadeUpBlock.
    if (number <= 100) {
        int read = KESTSpaceRaidBlockGet(&raid, block);
        if (read < 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get KEST-block of '%s', ret=%d", raid.szDevPath,
                     read);
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get kest block: %s", raid.szDevPath);
            return;
        }
    } else if (!MadeUpBlock(&raid, number, groups, block)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get kest block: %s", raid.szDevPath);
        return;
    }
    SPACE_INFO *space = nullptr;
    LVM_VG_SB *group = nullptr;
    // Several arrays can back one volume group. The first makes the space, and later ones with the
    // same group UUID just add their RAID to it. They return before AddSpaceMeta and Append, so
    // the space is described and counted once.
    if (block->lvm == 1) {
        SPACE_FILTER byGroup = {};
        byGroup.szVgUUID = block->szVgUUID;
        SPACE_INFO *same = nullptr;
        if (KESTSpaceInfoSearch(dump->spaces, &byGroup, &same) == 1) {
            RAID_INFO *copy = KESTRaidInfoDup(&raid);
            if (copy == nullptr || KESTRaidListPush(&same->pRaidList, copy) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to push RAID info [%s] into list, errno=%m",
                         raid.szDevPath);
                KESTRaidInfoFree(copy);
            }
            return;
        }
        // The block names a group that is not among the running ones. The current map's record is
        // then preferred, as it may still know what the group held; if it offers none, space stays
        // null and NewSpace builds one from the block alone.
        LVM_VG_SB_SEARCH byUuid = {block->szVgUUID, nullptr};
        if (KESTLvmVgSbListSearch(groups, &byUuid, &group) != 1) {
            group = nullptr;
            CarryForward(&raid, dump->spaces, &space);
        }
    }
    if (space == nullptr) {
        space = NewSpace(&raid, block, group);
        if (space == nullptr) {
            return;
        }
    }
    // Also done for a record carried forward at this point: the array's block could be read, so
    // the texts come from it and not from the old file as in CarryMeta.
    AddSpaceMeta(space, block, &dump->meta);
    Append(dump, space);
}

// The first data device of a model without RAID, as /volume1: 0, or -1.
int DumpDataDevice(DumpLists *dump)
{
    char device[64] = "";
    if (KESTDiskFirstDataDevicePathGet(device, sizeof device) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d unable to get data partition");
        return -1;
    }
    // A missing device or one without a recognised extent type is no error: nothing is added, and
    // the dump goes on to the groups and arrays.
    if (KESTDiskIsExist(device) != 1 || KESTGetExtTypeByDev(device) < 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d %s not exist or kest block not found", device);
        return 0;
    }
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    if (space == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space file obj");
        return -1;
    }
    space->spaceType = SPACE_TYPE_VOLUME;
    SetText(space->szSpacePath, "/volume1");
    SetText(space->szDevPath, device);
    if (KESTSpaceInfoPush(&dump->spaces, space) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to push map object");
        KESTSpaceInfoFree(space);
        return -1;
    }
    // Runs before any array is dumped, so this is the first space in the list.
    dump->count = 1;
    return 0;
}

// Lets unique_ptr give the block back through the library's own free function.
struct BlockFree {
    void operator()(KEST_BLOCK *block) const { KESTSpaceBlockFree(block); }
};

}  // namespace

// Gathers all spaces in memory and writes files only at the end, so an early -1 leaves the current
// map as it was. Returns the number of spaces stored, 0 included, or -1. An array that cannot be
// read is left out without failing the dump.
int KESTSpaceMapFileDump(void)
{
    DumpLists dump;
    if (!QLIBCConfSupportRaid() && DumpDataDevice(&dump) != 0) {
        return -1;
    }
    // Enumerated once and shared by all arrays, because DumpArray looks groups up both by UUID and
    // by physical volume.
    LVM_VG_SB_LIST *groups = nullptr;
    if (KESTLvmVgSbEnum(&groups) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum LVM VG list");
        return -1;
    }
    RAID_LIST *raids = nullptr;
    if (KESTRaidInfoEnum(&raids) < 0) {
        raids = nullptr;  // no array to dump
    }
    if (raids != nullptr) {
        std::unique_ptr<KEST_BLOCK, BlockFree> block(KESTSpaceBlockAlloc());
        if (!block) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space block");
            KESTRaidListFree(raids);
            KESTLvmVgSbListFree(groups);
            return -1;
        }
        for (const RAID_LIST *node = raids; node != nullptr; node = node->pNext) {
            const RAID_INFO *raid = node->pInfo;
            // The arrays /dev/md0 and /dev/md1 never become spaces, so they are dropped before
            // their blocks are looked at.
            if (raid == nullptr || strcmp(raid->szDevPath, "/dev/md0") == 0 ||
                strcmp(raid->szDevPath, "/dev/md1") == 0) {
                continue;
            }
            DumpArray(raid, groups, block.get(), &dump);
        }
    }
    // Can go before the store, since the spaces hold duplicates of the arrays and logical volumes
    // and copied texts, not pointers into these lists.
    KESTRaidListFree(raids);
    KESTLvmVgSbListFree(groups);
    if (KESTSpaceMapFileStore(dump.spaces, dump.meta) != 0) {
        return -1;
    }
    return dump.count;
}
