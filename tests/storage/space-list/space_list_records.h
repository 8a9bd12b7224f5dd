#ifndef KEST_TESTS_SPACE_LIST_RECORDS_H
#define KEST_TESTS_SPACE_LIST_RECORDS_H

// Space records built in memory and shown as one line each, for the tests of
// the space map, the enumeration and the lookups.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "storage/raid_builders.h"

namespace kest::test {

template <size_t N>
void SetText(char (&field)[N], const std::string &text)
{
    snprintf(field, N, "%s", text.c_str());
}

// A record of a type on a device, in no pool.
inline SPACE_INFO *SpaceRecord(int type, const std::string &dev, const std::string &path)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->spaceType = type;
    SetText(space->szDevPath, dev);
    SetText(space->szSpacePath, path);
    SetText(space->szPoolPath, dev);
    return space;
}

// Appends arrays to the record's list in this order (the list keeps its
// head and puts each later array right after it, so they are pushed so).
inline void AddRaids(SPACE_INFO *space, std::initializer_list<RAID_INFO *> raids)
{
    std::vector<RAID_INFO *> order(raids);
    if (order.empty()) {
        return;
    }
    KESTRaidListPush(&space->pRaidList, order.front());
    for (size_t i = order.size(); i-- > 1;) {
        KESTRaidListPush(&space->pRaidList, order[i]);
    }
}

inline RAID_INFO *Raid(const char *path, int level, const char *uuid,
                       const std::vector<std::pair<const char *, int>> &members, int major = 1,
                       int minor = 2)
{
    RAID_INFO *raid = Array(path, level, members);
    SetText(raid->szUUID, uuid);
    raid->majorVersion = major;
    raid->minorVersion = minor;
    int slot = 0;
    for (RAID_DISK_INFO *disk = raid->pDiskList; disk != nullptr; disk = disk->pNext) {
        disk->slot = disk->status == RAID_DISK_SPARE ? -1 : slot++;
    }
    return raid;
}

struct Lv {
    int type;
    const char *name;
    const char *reference;
};

inline LVM_VG_INFO *Group(const char *path, const char *uuid, std::initializer_list<Lv> lvs)
{
    LVM_VG_INFO *vg = KESTLvmVgInfoAlloc();
    SetText(vg->szPath, path);
    SetText(vg->szName, path + 5);
    SetText(vg->szUUID, uuid);
    vg->designedPvCount = 1;
    vg->status = 1;
    vg->totalSize = 1000;
    vg->freeSize = 200;
    vg->extentSize = 4194304;
    for (const Lv &lv : lvs) {
        LVM_LV_INFO *info = KESTLvmLvInfoAlloc();
        info->type = lv.type;
        SetText(info->szName, lv.name);
        SetText(info->szPath, std::string(path) + "/" + lv.name);
        SetText(info->szReference, lv.reference);
        KESTLvmLvInfoPush(&vg->pLvList, info);
    }
    return vg;
}

// The arrays of a record: "path:level:uuid" each, in list order.
inline std::string RaidsOf(const SPACE_INFO *space)
{
    std::string text;
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        text += (text.empty() ? "" : ",") + std::string(node->pInfo->szDevPath) + ":" +
                std::to_string(node->pInfo->level) + ":" + node->pInfo->szUUID;
    }
    return text;
}

// A record as one line: type, device, space path, pool path, arrays, and the
// group with its physical and logical volumes.
inline std::string Describe(const SPACE_INFO *space)
{
    std::string text = std::to_string(space->spaceType) + " " + space->szDevPath + " [" +
                       space->szSpacePath + "] pool=" + space->szPoolPath +
                       " raids=" + RaidsOf(space);
    if (const LVM_VG_INFO *vg = space->pVgInfo) {
        text += " vg=" + std::string(vg->szName) + "|" + vg->szPath + "|" + vg->szUUID + "|" +
                std::to_string(vg->designedPvCount) + "|" + std::to_string(vg->status) + "|" +
                std::to_string(vg->totalSize) + "|" + std::to_string(vg->freeSize) + "|" +
                std::to_string(vg->extentSize) + " pvs=";
        for (int i = 0; i < QLIBCSzListCount(vg->pPvList); ++i) {
            text += (i ? "," : "") + std::string(QLIBCSzListItem(vg->pPvList, i));
        }
        text += " lvs=";
        for (const LVM_LV_INFO *lv = vg->pLvList; lv != nullptr; lv = lv->pNext) {
            text += std::to_string(lv->type) + ":" + lv->szName + ":" + lv->szPath + ":" +
                    lv->szDmPath + ":" + lv->szReference + (lv->pNext ? "," : "");
        }
    }
    return text;
}

inline std::vector<std::string> DescribeAll(const SPACE_INFO *list)
{
    std::vector<std::string> lines;
    for (; list != nullptr; list = list->pNext) {
        lines.push_back(Describe(list));
    }
    return lines;
}

}  // namespace kest::test

#endif
