/*
 * Holds the built-in services and answers lookups by id and by name, along with two helpers that
 * test file systems and derive volumes from link targets. The rows are shared, writable state:
 * ServiceRowGet may rewrite their volume fields before it hands out a pointer into them. Ids tie
 * the two tables together, so a service must carry the same id in both.
 */
#include "service_table.h"

#include <cstring>

#include "kest_fs.h"
#include "path_parts.h"
#include "qlib_info.h"
#include "settings-files/settings_read.h"

namespace kest::services {

namespace {

constexpr int kInternal = KEST_VOLUME_INTERNAL;
// Only ext4 is left on models that keep services on USB volumes.
constexpr int kUsbOnlyExcludedFs =
    (1 << KEST_FS_REISERFS) | (1 << KEST_FS_VFAT) | (1 << KEST_FS_EXT3) | (1 << KEST_FS_NTFS) |
    (1 << KEST_FS_CIFS) | (1 << KEST_FS_HFSPLUS) | (1 << KEST_FS_ISO9660) | (1 << KEST_FS_UDF);

// A row's position counts: the lookup takes id n from index n - 1, so ids must run from 1 without
// gaps and in order.
ServiceRow rows[] = {
    {1, "web", "/var/services/web", "runweb", KEST_SERVICE_SHARE, kInternal, {"supportweb"}, 1, 0},
    {2,
     "photo",
     "/var/services/photo",
     "runphoto",
     KEST_SERVICE_SHARE,
     kInternal,
     {"supportphoto", "supportmediaservice"},
     1,
     0},
    {3,
     "NetBackup",
     "/var/services/NetBackup",
     "runnetbkp",
     KEST_SERVICE_SHARE,
     kInternal,
     {"netbkp"},
     1,
     0},
    {4,
     "download",
     "/var/services/download",
     "download_enabled",
     KEST_SERVICE_FOLDER,
     KEST_VOLUME_INTERNAL | KEST_VOLUME_USB | KEST_VOLUME_SATA,
     {"support_download"},
     1,
     0},
    {5,
     "video",
     "/var/services/video",
     "runmediaservice",
     KEST_SERVICE_SHARE,
     kInternal,
     {"supportmediaservice"},
     1,
     0},
    {6,
     "music",
     "/var/services/music",
     "runmediaservice",
     KEST_SERVICE_SHARE,
     kInternal,
     {"supportmediaservice", "support_audio", "supportitunes"},
     1,
     0},
    {7,
     "mysql",
     "/var/services/mysql",
     "runmysql",
     KEST_SERVICE_DATABASE_FOLDER,
     kInternal,
     {"supportmysql"},
     1,
     0},
    {8, "spool", "/var/services/printer", "", KEST_SERVICE_FOLDER, kInternal, {}, 0, 0},
    {9,
     "watchpost",
     "/var/services/watchpost",
     "runwatchpost",
     KEST_SERVICE_SHARE,
     kInternal,
     {"supportwatchpost"},
     1,
     0},
    {10, "homes", "/var/services/homes", "userHomeEnable", KEST_SERVICE_SHARE, kInternal, {}, 0, 0},
    {11,
     "pgsql",
     "/var/services/pgsql",
     "runpgsql",
     KEST_SERVICE_DATABASE_FOLDER,
     kInternal,
     {},
     1,
     0},
};

struct NameEntry {
    const char *name;
    int id;
};

// Kept apart from the rows because the names can differ: id 8 is "printer" here but "spool" in its
// row.
constexpr NameEntry kNames[] = {
    {"web", 1},   {"photo", 2},   {"NetBackup", 3}, {"download", 4}, {"video", 5},  {"music", 6},
    {"mysql", 7}, {"printer", 8}, {"watchpost", 9}, {"homes", 10},   {"pgsql", 11},
};

}  // namespace

ServiceRow *ServiceRowGet(int id)
{
    if (id < KEST_SERVICE_ID_WEB || id >= KEST_SERVICE_ID_END) {
        return nullptr;
    }
    std::string value;
    // The setting is read on each call, and a yes rewrites all rows, not just the one asked for.
    // Nothing turns them back, so the change lasts as long as the process, and pointers handed out
    // earlier see it too.
    if (SettingRead(QLIB_INFO_DEFAULTS_CONF, "support_usb_volume", 8, &value) > 0 && IsYes(value)) {
        for (ServiceRow &row : rows) {
            row.volumeTypes = KEST_VOLUME_USB;
            row.excludedFs = kUsbOnlyExcludedFs;
        }
    }
    return &rows[id - 1];
}

int ServiceNameTableId(const char *name)
{
    for (const NameEntry &entry : kNames) {
        if (name != nullptr && strcmp(entry.name, name) == 0) {
            return entry.id;
        }
    }
    return 0;
}

// A mask of 0 excludes nothing, not even an unknown file system.
bool FsExcluded(int excludedFs, int fsId)
{
    if (excludedFs == 0) {
        return false;
    }
    // With a mask set, an id outside this range counts as excluded. The test also has to precede
    // the shift below, which is undefined for a negative or too large count.
    if (fsId < KEST_FS_REISERFS || fsId > KEST_FS_HFSPLUS) {
        return true;
    }
    return (excludedFs & (1 << fsId)) != 0;
}

// "/volume1/photo" loses one level and gives "/volume1". "/volume1/@database/mysql" first becomes
// "/volume1/@database", whose last 10 characters match, so a second pass takes it to "/volume1". A
// target without a slash, such as "photo", gives an empty string.
std::string TargetVolume(const std::string &target)
{
    std::string volume = target;
    // End slashes go first, or the first step up might take off only the slash. The size test
    // keeps "/" itself from becoming empty.
    while (volume.size() > 1 && volume.back() == '/') {
        volume.pop_back();
    }
    for (int level = 0; level < 2; ++level) {
        if (volume.find('/') == std::string::npos) {
            return "";
        }
        volume = base::PathFolder(volume);
        // Only a folder of databases has one level more.
        if (level == 0 &&
            (volume.size() < 10 || volume.compare(volume.size() - 10, 10, "/@database") != 0)) {
            break;
        }
    }
    return volume;
}

}  // namespace kest::services
