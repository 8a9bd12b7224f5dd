#ifndef KEST_TESTS_RAID_BUILDERS_H
#define KEST_TESTS_RAID_BUILDERS_H

// RAID records built in memory for the tests of the code that reads them.

#include <cstdio>
#include <utility>
#include <vector>

#include "kest_raid.h"

namespace kest::test {

// A member list in the given order: path and member status.
inline RAID_DISK_INFO *Members(const std::vector<std::pair<const char *, int>> &members)
{
    RAID_DISK_INFO *list = nullptr;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        RAID_DISK_INFO *disk = KESTRaidDiskListAlloc();
        snprintf(disk->szDevPath, sizeof disk->szDevPath, "%s", it->first);
        disk->status = it->second;
        KESTRaidDiskListPush(&list, disk);
    }
    return list;
}

// An array of a level code with its members and sync state.
inline RAID_INFO *Array(const char *path, int level,
                        const std::vector<std::pair<const char *, int>> &members,
                        int syncState = RAID_SYNC_NONE)
{
    RAID_INFO *info = KESTRaidInfoAlloc();
    snprintf(info->szDevPath, sizeof info->szDevPath, "%s", path);
    info->level = level;
    info->sync.state = syncState;
    info->pDiskList = Members(members);
    return info;
}

}  // namespace kest::test

#endif
