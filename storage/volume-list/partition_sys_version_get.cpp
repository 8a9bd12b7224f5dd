#include <cstring>
#include <glob.h>
#include <string>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

constexpr int kCurrentVersion = 7;
// Arrays from md100 on are not data arrays of the internal disks.
constexpr int kLastDataArray = 99;

// The first member of md0 ("dev-sda1": disk sda) on a recognised layout
// gives its version; 0 when none does.
int VersionOfSystemArray(const glob_t &members)
{
    for (size_t i = 0; i < members.gl_pathc; ++i) {
        const char *dash = strrchr(members.gl_pathv[i], '-');
        std::string disk = dash != nullptr ? dash + 1 : "";
        if (disk.empty()) {
            continue;
        }
        disk.pop_back();  // the partition digit
        int version = 0;
        if (KESTPartitionCheckLayout(disk.c_str(), 1, &version) == 1 && version != 0) {
            return version;
        }
    }
    return 0;
}

// The first internal disk on a recognised layout gives its version; on a
// RAID model only one whose data partition is in a data array. 0 when none.
int VersionOfInternalDisks()
{
    char names[1024];
    if (KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_INTERNAL, names, sizeof names) != 0) {
        return 0;
    }
    const int raid = QLIBCConfSupportRaid();
    char *save = nullptr;
    for (char *name = strtok_r(names, " ", &save); name != nullptr;
         name = strtok_r(nullptr, " ", &save)) {
        const std::string disk = std::string("/dev/") + name;
        int version = 0;
        if (KESTPartitionCheckLayout(disk.c_str(), raid, &version) != 1) {
            continue;
        }
        int md = -1;
        if (raid && !(KESTRaidDiskIsUsedByRaid(disk.c_str(), &md) == 1 && md <= kLastDataArray)) {
            continue;
        }
        if (version != 0) {
            return version;
        }
    }
    return 0;
}

}  // namespace

int KESTPartitionSysVersionGet(int *pVersion)
{
    if (pVersion == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    glob_t members = {};
    const int listed = glob("/sys/block/md0/md/dev-*", GLOB_NOSORT, nullptr, &members);
    if (listed != 0 && listed != GLOB_NOMATCH) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to list the members of md0, ret=%d", listed);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        globfree(&members);
        return -1;
    }
    int version = listed == 0 && members.gl_pathc > 0 ? VersionOfSystemArray(members)
                                                      : VersionOfInternalDisks();
    globfree(&members);
    *pVersion = version != 0 ? version : kCurrentVersion;
    return 0;
}
