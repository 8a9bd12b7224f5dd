// The SSD cache layer: a flash cache of an SSD cache space in front of a
// volume or LUN, built, loaded and torn down by the flash-cache library,
// which keeps the configurations. Each operation opens the library for
// itself.

#include "vspace_flash_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kest_disk.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_cache.h"
#include "kest_space_delete.h"
#include "kest_space_lib.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "layers/vspace_layer_file.h"

namespace kest::storage::fcache {

namespace {

constexpr uint64_t kKiBPerGiB = 1048576;

int BadParameters()
{
    QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return -1;
}

// A library call that failed without saying why.
int Failed()
{
    // Keeps a more precise code that is already set. The result is the -1 that the operations
    // return, so a caller can report and return in one statement.
    if (QLIBCErrGet() == QLIB_ERR_NONE) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
    }
    return -1;
}

// Replaces a text the library allocated.
void Replace(char *&field, const char *text)
{
    // The field must be null or come from malloc, as it goes to free. The text must not point into
    // the field, which is gone before the copy is made.
    free(field);
    field = strdup(text);
}

// The query borrows both texts, so they must stay valid until the library call returns. A query by
// device or RAID uuid fills szText and one by space path fills szSpacePath; callers pass null for
// the other.
FLASHCACHE_QUERY Query(int kind, const char *text, const char *spacePath)
{
    FLASHCACHE_QUERY query = {};
    query.kind = kind;
    query.szText = text;
    query.szSpacePath = spacePath;
    return query;
}

// Builds a cache of the SSD device on the device below, as large as allowed.
int CreateOn(Library &library, const char *ssdDevice, const char *below,
             const FLASHCACHE_CONF &conf, char *out, int size)
{
    auto create = library.Get<FLASHCACHE_CREATE_FN>("KESTFlashCacheCreate");
    if (create == nullptr) {
        return -1;
    }
    // The size is measured on the device named in the configuration, while the cache itself is put
    // on the device below.
    uint64_t limit = MaxCacheSizeKB(ssdDevice, conf.szDevPath);
    // 0 stands both for a device size that could not be read and for a refusal by the memory
    // evaluation. Failed() keeps the code of the first and supplies one when none is set.
    if (limit == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get max cache size");
        return Failed();
    }
    FLASHCACHE_CREATE record = {};
    record.szSSDDevPath = ssdDevice;
    record.szDevPath = below;
    record.cacheSizeKB = limit;
    record.loadMode = conf.loadMode;
    // Copies as many bytes as the record holds, so the settings of the configuration must be at
    // least that large.
    memcpy(record.settings, conf.settings, sizeof record.settings);
    // Only a negative result is a failure; any other is reduced to the 0 that callers test for.
    return create(&record, out, size) < 0 ? Failed() : 0;
}

// The disks of the SSD's array as "container-slot,...".
bool DiskLocations(const RAID_INFO &raid, std::string &joined)
{
    // Disks in container 0, slots 1 and 2, give "0-1,0-2". An array without members gives an empty
    // text and true. On false the text may hold the disks handled so far, so callers must not use
    // it.
    joined.clear();
    for (const RAID_DISK_INFO *member = raid.pDiskList; member != nullptr; member = member->pNext) {
        char disk[RAID_PATH_SIZE];
        KEST_DISK_PATH path = {};
        int container = 0;
        int slot = 0;
        // The look-ups below work on the whole disk, so the partition number has to go first.
        if (KESTDiskPartitionNumRemove(member->szDevPath, disk, sizeof disk) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to remove partition number of [%s]. " QLIB_ERR_FMT,
                     member->szDevPath, QLIB_ERR_ARGS);
            return false;
        }
        if (KESTDiskPathParse(disk, &path) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk info. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return false;
        }
        if (KESTDiskGetCnrIdxShift(disk, member->szDevPath, &container, &slot) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get the disk location. " QLIB_ERR_FMT,
                     QLIB_ERR_ARGS);
            return false;
        }
        joined += (joined.empty() ? "" : ",") + std::to_string(static_cast<unsigned>(container)) +
                  "-" + std::to_string(static_cast<unsigned>(slot));
    }
    return true;
}

using SpaceList = std::unique_ptr<SPACE_INFO, void (*)(SPACE_INFO *)>;
using RaidInfo = std::unique_ptr<RAID_INFO, void (*)(RAID_INFO *)>;

// The SSD cache space of the configuration: its uuid is word 0.
SPACE_INFO *SsdSpaceOf(SPACE_INFO *list, const char *uuid)
{
    for (SPACE_INFO *space = list; space != nullptr; space = space->pNext) {
        // The uuid text is allocated for each space and freed at the end of each round.
        std::unique_ptr<char, void (*)(void *)> own(KESTSpaceUUIDGet(space), free);
        // A null uuid matches nothing. The space returned is a node of the list and is valid only
        // as long as the list is.
        if (own != nullptr && uuid != nullptr && strcmp(own.get(), uuid) == 0) {
            return space;
        }
    }
    return nullptr;
}

// The space's own configuration in the library's list.
FLASHCACHE_CONF *OwnConfig(Library &library, FLASHCACHE_CONF *list, const SPACE_INFO &space)
{
    auto search = library.Get<FLASHCACHE_CONF_SEARCH>("KESTFlashCacheConfSearch");
    FLASHCACHE_QUERY query = Query(FLASHCACHE_QUERY_SPACE_PATH, nullptr, space.szSpacePath);
    FLASHCACHE_CONF *found = nullptr;
    // Only exactly one match counts. Change edits the result and then releases just the list, so
    // the result must be treated as part of the list and never freed by itself.
    return search != nullptr && search(&query, list, &found) == 1 ? found : nullptr;
}

// Writes the new RAID uuid into the SSD space's superblock: failures are
// only logged.
void ReferToRaid(const SPACE_INFO &space, const char *uuid)
{
    // Only the device path is given, so the query goes through the cache layer's statistics to
    // reach the SSD space. The cache must therefore still be loaded when this runs.
    SPACE_SSD_CACHE_QUERY query = {nullptr, space.szDevPath, nullptr};
    SPACE_INFO *found = nullptr;
    if (KESTSpaceSSDCacheInfoGet(&query, &found) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get SSD Space by space path [%s]", space.szDevPath);
        KESTSpaceInfoFree(found);
        return;
    }
    // From here the list and the block are freed on every way out.
    SpaceList ssd(found, KESTSpaceInfoFree);
    std::unique_ptr<KEST_BLOCK, void (*)(KEST_BLOCK *)> block(KESTSpaceBlockAlloc(),
                                                              KESTSpaceBlockFree);
    if (block == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc SSD kestblock for space path [%s]",
                 space.szDevPath);
    } else if (KESTSpaceBlockGet(ssd.get(), block.get()) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get SSD kestblock of SSD space path [%s]",
                 ssd->szDevPath);
    } else {
        // The block was read first, so that writing it back changes nothing but the reference. A
        // uuid longer than the field is cut to fit and still terminated.
        snprintf(block->szReference, sizeof block->szReference, "%s", uuid);
        if (KESTSpaceBlockSet(ssd.get(), block.get()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to set SSD kestblock of SSD space path [%s]",
                     ssd->szDevPath);
        }
    }
}

}  // namespace

// ---- The library ----

Library::~Library()
{
    // The handle is null when no look-up succeeded, which KESTSpaceLibClose accepts.
    KESTSpaceLibClose(handle_);
}

void *Library::Symbol(const char *symbol)
{
    // The first successful look-up fills handle_, and later ones reuse it. After a failed first
    // look-up it is still null, so the next one tries to open the library again.
    void *address = KESTSpaceLibSymbolGet(&handle_, FLASHCACHE_LIB_PATH, symbol);
    if (address == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to dlopen [%s] of [%s]", symbol, FLASHCACHE_LIB_PATH);
    }
    return address;
}

int Library::Stat(const char *device, FLASHCACHE_STAT **ppStat)
{
    auto get = Get<FLASHCACHE_STAT_GET>("KESTFlashCacheStatGet");
    if (get == nullptr) {
        // The error code and the log entry come from the failed look-up.
        return -1;
    }
    // Searches by the device of the cache, not by that of the SSD or of the volume below.
    FLASHCACHE_QUERY query = Query(FLASHCACHE_QUERY_CACHE_DEV, device, nullptr);
    return get(&query, ppStat);
}

void Library::FreeStat(FLASHCACHE_STAT **ppStat)
{
    if (auto release = Get<FLASHCACHE_STAT_FREE>("KESTFlashCacheStatFree")) {
        release(ppStat);
    }
}

// ---- The size of a new cache ----

uint64_t MaxCacheSizeKB(const char *ssdDevice, const char *device)
{
    uint64_t ssdBytes = 0;
    uint64_t bytes = 0;
    // Both sizes are read in bytes. Failing on either gives 0, which CreateOn turns into a
    // failure.
    for (const auto &[path, size] : {std::pair{ssdDevice, &ssdBytes}, std::pair{device, &bytes}}) {
        if (KESTSpaceDeviceSizeGet(path, size) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get size of [%s] " QLIB_ERR_FMT,
                     path != nullptr ? path : "(null)", QLIB_ERR_ARGS);
            return 0;
        }
    }
    uint64_t limit = bytes / 1024;
    char value[64] = "";
    // The setting can only lower the limit: with a device of 500 GiB, a value of 200 gives 200 GiB
    // and a value of 800 leaves 500 GiB. Without the key the device's size stands.
    if (QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "max_cache_gb", value, sizeof value, 0) > 0) {
        uint64_t most = strtoull(value, nullptr, 10) * kKiBPerGiB;
        limit = most < limit ? most : limit;
    }
    // No cache outgrows its SSD.
    const uint64_t ssdKB = ssdBytes / 1024;
    // Continuing with a limit of 200 GiB, an SSD of 100 GiB brings it down to 100 GiB. A limit of
    // 0 becomes the size of the SSD.
    if (limit == 0 || limit > ssdKB) {
        limit = ssdKB;
    }
    uint64_t allowed = 0;
    int flag = 0;
    if (KESTSpaceSSDCacheSizeEvaluate(&allowed, &flag) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to evaluate cache size");
        // A failed evaluation does not forbid the cache: the limit from the two devices and the
        // setting is used alone.
        return limit;
    }
    // This is a refusal and not an error, and no error code is set here.
    if (flag == 0) {
        return 0;
    }
    // The limit is in KiB and the allowance in bytes, hence the conversions. A limit of 100 GiB
    // with 40 GiB allowed gives 41943040.
    return limit * 1024 > allowed ? allowed / 1024 : limit;
}

// ---- The row's operations ----

int Create(const VSPACE_OP_ARGS *args, char *out, int size)
{
    if (args == nullptr || args->pSpace == nullptr || out == nullptr ||
        args->szDevPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *conf = static_cast<FLASHCACHE_CONF *>(args->pConfig);
    // A space without a configuration gets no cache. This counts as success and leaves out
    // unwritten, so the caller cannot take a 0 as proof that a device was made.
    if (conf == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d No configuration specified [%s]", "FlashCache_Create");
        return 0;
    }
    Library library;
    // Looked up before the cache is built, so that a library without this function fails while
    // nothing has been created yet.
    auto set = library.Get<FLASHCACHE_CONFIG_SET>("KESTFlashCacheConfigSet");
    if (set == nullptr ||
        CreateOn(library, conf->szSSDDevPath, args->szDevPath, *conf, out, size) != 0) {
        return -1;
    }
    // The configuration is stored only once the cache exists, so a failed creation does not leave
    // an entry for it.
    if (set(conf) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove cache config %s", conf->szDevPath);
        return Failed();
    }
    return 0;
}

int Load(const VSPACE_OP_ARGS *args, char *out, int size)
{
    // args is tested here as well, because the configuration is read from it before the parameter
    // check.
    auto *conf = args != nullptr ? static_cast<FLASHCACHE_CONF *>(args->pConfig) : nullptr;
    if (args == nullptr || args->szDevPath == nullptr || conf == nullptr) {
        return BadParameters();
    }
    Library library;
    auto set = library.Get<FLASHCACHE_CONFIG_SET>("KESTFlashCacheConfigSet");
    auto load = library.Get<FLASHCACHE_LOAD>("KESTFlashCacheLoad");
    if (set == nullptr || load == nullptr) {
        return -1;
    }
    SPACE_INFO *found = nullptr;
    int count = KESTSpaceInfoEnumByType(SPACE_TYPE_SSD_CACHE, &found);
    // Takes the list over before the count is checked, so it is freed on the failure paths too.
    SpaceList spaces(found, KESTSpaceInfoFree);
    if (count <= 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        QLIB_LOG(LOG_ERR, "%s:%d No SSD Cache found, " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The SSD space is matched by uuid and not by the path kept in the configuration. It is a node
    // of spaces, which must live until the last use of ssd.
    SPACE_INFO *ssd = SsdSpaceOf(spaces.get(), conf->szSSDUUID);
    if (ssd == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        QLIB_LOG(LOG_ERR, "%s:%d No SSD Cache space found, UUID: %s" QLIB_ERR_FMT,
                 conf->szSSDUUID != nullptr ? conf->szSSDUUID : "", QLIB_ERR_ARGS);
        return -1;
    }
    RAID_INFO *info = nullptr;
    int read = KESTRaidInfoGet(ssd->szDevPath, &info);
    RaidInfo raid(info, KESTRaidInfoFree);
    // A negative result is a failed read that keeps its own error code, while 0 means there is no
    // array and gets "not found" below.
    if (read < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to find RAID info of [%s]. " QLIB_ERR_FMT, ssd->szDevPath,
                 QLIB_ERR_ARGS);
        return -1;
    }
    if (read == 0 || raid == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d RAID info of [%s] not found", ssd->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    // A crashed array does not end the load at once: the health and the disk list are refreshed
    // and stored first, so the saved configuration shows the crash even though the load then
    // fails.
    const bool crashed = (raid->status & RAID_STATUS_CRASHED) != 0;
    conf->healthy = crashed ? 0 : 1;
    std::string disks;
    if (!DiskLocations(*raid, disks)) {
        return -1;
    }
    Replace(conf->szSSDDisks, disks.c_str());
    if (set(conf) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to set cache config of [%s]", conf->szDevPath);
        return Failed();
    }
    if (crashed) {
        QLIB_LOG(LOG_ERR, "%s:%d SSD cache crashed, skip loading");
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    char device[FLASHCACHE_DEV_PATH_SIZE] = "";
    // An existing cache is attached with the SSD path from the configuration. In other modes a new
    // cache is built on the SSD space just found, with its size worked out afresh by CreateOn.
    if (conf->loadMode == FLASHCACHE_LOAD_EXISTING) {
        if (load(conf->szSSDDevPath, args->szDevPath, device, sizeof device) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to load SSD cache");
            return Failed();
        }
    } else if (CreateOn(library, ssd->szDevPath, args->szDevPath, *conf, device, sizeof device) !=
               0) {
        return -1;
    }
    // The smaller of the caller's size and the local buffer's is passed on: a caller with 64 bytes
    // passes 64 when the buffer is larger. out is reached only on success.
    vspace::CopyOut(device, out, size < FLASHCACHE_DEV_PATH_SIZE ? size : FLASHCACHE_DEV_PATH_SIZE);
    return 0;
}

int Unload(const VSPACE_OP_ARGS *args)
{
    if (args == nullptr || args->szDevPath == nullptr) {
        return BadParameters();
    }
    Library library;
    auto unload = library.Get<FLASHCACHE_UNLOAD>("KESTFlashCacheUnload");
    if (unload == nullptr) {
        return -1;
    }
    // Only the loaded device goes away. Unlike Remove, this leaves the SSD space and the stored
    // configuration in place, which a later Load needs.
    if (unload(args->szDevPath) < 0) {
        // Called before the log entry, so that the entry shows the final error code.
        Failed();
        QLIB_LOG(LOG_ERR, "%s:%d failed to unload flashcache %s " QLIB_ERR_FMT, args->szDevPath,
                 QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int Remove(const VSPACE_OP_ARGS *args)
{
    if (args == nullptr || args->szDevPath == nullptr || args->pSpace == nullptr ||
        args->szUnderDevPath == nullptr) {
        return BadParameters();
    }
    const char *device = args->szDevPath;
    Library library;
    auto sysctls = library.Get<FLASHCACHE_DO_SYSCTLS>("KESTFlashCacheDoSysctls");
    auto unload = library.Get<FLASHCACHE_UNLOAD>("KESTFlashCacheUnload");
    auto destroy = library.Get<FLASHCACHE_DESTROY>("KESTFlashCacheDestroy");
    auto forget = library.Get<FLASHCACHE_CONFIG_DELETE>("KESTFlashCacheConfigDelete");
    // All functions are resolved before the first change, so a library lacking one of them fails
    // with the cache still intact.
    if (sysctls == nullptr || unload == nullptr || destroy == nullptr || forget == nullptr) {
        return -1;
    }
    // Kept until the end of the operation: the SSD path in it is needed after the unload, when the
    // cache can no longer be asked for it.
    FLASHCACHE_STAT *stat = nullptr;
    int found = library.Stat(device, &stat);
    int result = -1;
    // The branches form a sequence in which each step runs only if the one before succeeded:
    // fast_remove set to 0 while the cache is loaded, unload, destroy, deletion of the SSD space,
    // deletion of the configuration. The fast_remove and destroy steps apply only in the destroy
    // mode; in other modes the sequence goes from unload straight to deleting the space.
    if (found < 1 || stat == nullptr) {
        Failed();
        QLIB_LOG(LOG_ERR, "%s:%d failed to get statistic of flashcache [%s], ret=%d " QLIB_ERR_FMT,
                 device, found, QLIB_ERR_ARGS);
    } else if (stat->mode == FLASHCACHE_STAT_MODE_DESTROY &&
               sysctls(FLASHCACHE_SYSCTL_FAST_REMOVE, 0, stat->szSSDDevPath, args->szUnderDevPath) <
                   0) {
        Failed();
        QLIB_LOG(LOG_ERR, "%s:%d failed to set fast_remove to 0 of cache [%s]. " QLIB_ERR_FMT,
                 device, QLIB_ERR_ARGS);
    } else if (unload(device) < 0) {
        Failed();
        QLIB_LOG(LOG_ERR, "%s:%d failed to unload cache [%s]. " QLIB_ERR_FMT, device,
                 QLIB_ERR_ARGS);
    } else if (stat->mode == FLASHCACHE_STAT_MODE_DESTROY && destroy(stat->szSSDDevPath) < 0) {
        Failed();
        QLIB_LOG(LOG_ERR, "%s:%d failed to destory cache [%s]. " QLIB_ERR_FMT, device,
                 QLIB_ERR_ARGS);
    } else if (KESTSpaceDelete(stat->szSSDDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to delete SSD cache space. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    } else {
        // The configuration goes last, so a failure in an earlier step leaves it in the library.
        // Only this last success turns the result into 0.
        FLASHCACHE_QUERY query =
            Query(FLASHCACHE_QUERY_SPACE_PATH, nullptr, args->pSpace->szSpacePath);
        if (forget(&query) < 0) {
            Failed();
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove cache config of %s",
                     args->pSpace->szSpacePath);
        } else {
            result = 0;
        }
    }
    // Reached by every branch, since the steps above set a result instead of returning.
    if (stat != nullptr) {
        library.FreeStat(&stat);
    }
    return result;
}

int Change(const VSPACE_CHANGE_ARGS *args)
{
    if (args == nullptr || args->pSpace == nullptr) {
        return BadParameters();
    }
    // Changes of other kinds do not concern this layer: they are masked out and reported as
    // success without opening the library.
    const int flags = args->flags & (VSPACE_CHANGE_SPACE_PATH | VSPACE_CHANGE_RAID_UUID);
    if (flags == 0) {
        return 0;
    }
    if ((flags & VSPACE_CHANGE_SPACE_PATH) != 0 && args->szNewSpacePath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters, please provide szNewReferencePath");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Both are needed: the new uuid goes into the superblock and the configuration, and the old
    // one finds the entry to delete afterwards.
    if ((flags & VSPACE_CHANGE_RAID_UUID) != 0 &&
        (args->szSpaceUUID == nullptr || args->szNewRaidUUID == nullptr)) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters, please provide RAID UUID (old: %s, new: %s)",
                 args->szSpaceUUID != nullptr ? args->szSpaceUUID : "",
                 args->szNewRaidUUID != nullptr ? args->szNewRaidUUID : "");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Library library;
    auto get = library.Get<FLASHCACHE_CONFIG_GET>("KESTFlashCacheConfigGet");
    auto release = library.Get<FLASHCACHE_CONFIG_FREE>("KESTFlashCacheConfigFree");
    auto set = library.Get<FLASHCACHE_CONFIG_SET>("KESTFlashCacheConfigSet");
    auto forget = library.Get<FLASHCACHE_CONFIG_DELETE>("KESTFlashCacheConfigDelete");
    if (get == nullptr || release == nullptr || set == nullptr || forget == nullptr) {
        return -1;
    }
    FLASHCACHE_CONF *list = nullptr;
    // The search runs only if the list was read. Its result belongs to list, so list must stay
    // until the configuration has been stored.
    FLASHCACHE_CONF *conf = get(0, &list) < 0 ? nullptr : OwnConfig(library, list, *args->pSpace);
    if (conf == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get cache config");
        if (list != nullptr) {
            release(list);
        }
        return Failed();
    }
    if ((flags & VSPACE_CHANGE_SPACE_PATH) != 0) {
        Replace(conf->szSpacePath, args->szNewSpacePath);
    }
    bool renamed = false;
    if ((flags & VSPACE_CHANGE_RAID_UUID) != 0) {
        // Runs even when the configuration already has the new uuid, so the superblock is written
        // in that case too. A failure there does not stop the change.
        ReferToRaid(*args->pSpace, args->szNewRaidUUID);
        // An equal uuid leaves renamed false. Otherwise the deletion below, which goes by uuid,
        // would run although no entry had been replaced.
        if (conf->szRaidUUID == nullptr || strcmp(conf->szRaidUUID, args->szNewRaidUUID) != 0) {
            Replace(conf->szRaidUUID, args->szNewRaidUUID);
            renamed = true;
        }
    }
    int result = 0;
    if (set(conf) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove cache config %s",
                 conf->szDevPath != nullptr ? conf->szDevPath : "");
        result = Failed();
    } else if (renamed) {
        // The old entry is deleted only after the new one is stored, so a failed store does not
        // lose the configuration. A failure to delete is logged and the change still counts as
        // done.
        FLASHCACHE_QUERY query = Query(FLASHCACHE_QUERY_RAID_UUID, args->szSpaceUUID, nullptr);
        if (forget(&query) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove cache config by space UUID [%s]",
                     args->szSpaceUUID);
        }
    }
    release(list);
    return result;
}

int Alive(const VSPACE_DEV_ARGS *args, int *alive)
{
    if (args == nullptr || args->szDevPath == nullptr) {
        return BadParameters();
    }
    Library library;
    FLASHCACHE_STAT *stat = nullptr;
    int found = library.Stat(args->szDevPath, &stat);
    // Only the number found matters here, so the record is freed before any of the returns below.
    if (stat != nullptr) {
        library.FreeStat(&stat);
    }
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get statistic of flashcache %s", args->szDevPath);
        return Failed();
    }
    if (found == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d no flashcache found for space [%s]",
                 args->pSpace != nullptr ? args->pSpace->szDevPath : args->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    // Written only on success; on failure the caller's value is unchanged, and the return value
    // has to be checked first. A null pointer is allowed for callers that need only the return
    // value.
    if (alive != nullptr) {
        *alive = 1;
    }
    return 0;
}

int AppliesTo(const VSPACE_SUPPORT_QUERY *query)
{
    if (query == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return 0;
    }
    if (query->spaceType != SPACE_TYPE_VOLUME && query->spaceType != SPACE_TYPE_ISCSI) {
        return 0;
    }
    // A new cache cannot have a stored configuration yet, so this comes before the check for one.
    if (query->create) {
        return 1;
    }
    // Loading, repairing and removing the cache need its configuration.
    switch (query->action) {
    // Action 2 without a configuration gives 0, while action 1 gives 1 whether there is one or
    // not.
    case 0:
    case 2:
    case 4:
        return query->pConfig != nullptr ? 1 : 0;
    default:
        return 1;
    }
}

int Supported()
{
    return QLIBCConfIsSupported("support_ssd_cache");
}

int ConfSearch(const VSPACE_CONF_QUERY *query, void **config)
{
    if (query == nullptr || query->pSpace == nullptr || config == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return 0;
    }
    // An empty list is an ordinary case, so it gives "no match" without a log entry.
    if (query->pConfList == nullptr) {
        return 0;
    }
    Library library;
    FLASHCACHE_CONF *found =
        OwnConfig(library, static_cast<FLASHCACHE_CONF *>(query->pConfList), *query->pSpace);
    // *config is left as it was when nothing matches.
    if (found == nullptr) {
        return 0;
    }
    *config = found;
    return 1;
}

void *ConfGet()
{
    // The library handle closes on return while the list lives on; the caller gives it back
    // through ConfFree.
    Library library;
    auto get = library.Get<FLASHCACHE_CONFIG_GET>("KESTFlashCacheConfigGet");
    FLASHCACHE_CONF *list = nullptr;
    if (get == nullptr || get(0, &list) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get cache config");
        return nullptr;
    }
    // This can be null on success as well, when the library leaves the list empty. Only the
    // failure is logged.
    return list;
}

void ConfFree(void *list)
{
    // Returns before the library is opened, so freeing the result of a failed ConfGet costs
    // nothing.
    if (list == nullptr) {
        return;
    }
    Library library;
    if (auto release = library.Get<FLASHCACHE_CONFIG_FREE>("KESTFlashCacheConfigFree")) {
        release(static_cast<FLASHCACHE_CONF *>(list));
    }
}

}  // namespace kest::storage::fcache
