/*
 * Converts between the names and numbers of md arrays, levels and disks. One table of level codes
 * and names serves both directions, so a new level needs a single new row there. The path and disk
 * helpers let callers accept names with or without "/dev/".
 */
#include "md_names.h"

#include <cstdio>
#include <cstring>

#include "kest_disk.h"
#include "kest_raid.h"

namespace kest::storage {

namespace {

constexpr struct {
    int level;
    const char *name;
} kMdLevelNames[] = {
    {RAID_LEVEL_RAID0, "raid0"}, {RAID_LEVEL_RAID1, "raid1"},   {RAID_LEVEL_RAID5, "raid5"},
    {RAID_LEVEL_RAID6, "raid6"}, {RAID_LEVEL_RAID10, "raid10"}, {RAID_LEVEL_LINEAR, "linear"},
};

}  // namespace

bool MdNumberOf(const char *path, int *number)
{
    // %d accepts a sign and ignores what follows the digits: "/dev/md2p1" gives 2 and "/dev/md-1"
    // gives -1.
    return path != nullptr && sscanf(path, "/dev/md%d", number) == 1;
}

bool BareDiskOf(const char *name, char (&disk)[64])
{
    if (KESTDiskPartitionNumRemove(name, disk, sizeof disk) != 0) {
        return false;
    }
    if (strncmp(disk, "/dev/", 5) == 0) {
        // Source and target overlap, so this must be memmove; the extra byte carries the
        // terminator.
        memmove(disk, disk + 5, strlen(disk + 5) + 1);
    }
    return true;
}

const char *RaidLevelName(int level)
{
    for (const auto &entry : kMdLevelNames) {
        if (entry.level == level) {
            return entry.name;
        }
    }
    return nullptr;
}

bool RaidLevelAtStart(const char *text, int *level, size_t *length)
{
    bool found = false;
    for (const auto &entry : kMdLevelNames) {
        size_t size = strlen(entry.name);
        // *length is read only after a first match has set it. For "raid10" the raid1 row matches
        // with 5, then the raid10 row replaces it with 6.
        if (strncmp(text, entry.name, size) == 0 && (!found || size > *length)) {
            *level = entry.level;
            *length = size;
            found = true;
        }
    }
    return found;
}

}  // namespace kest::storage
