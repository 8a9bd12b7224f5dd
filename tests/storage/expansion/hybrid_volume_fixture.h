#ifndef KEST_TESTS_HYBRID_VOLUME_FIXTURE_H
#define KEST_TESTS_HYBRID_VOLUME_FIXTURE_H

// A hybrid volume on the storage fixture for the tests of its growth: its
// disks, array, group and superblocks, new disks prepared by the library,
// the engine's run with its events and the calls that change something.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_partition.h"
#include "kest_space_expand.h"
#include "kest_space_list.h"
#include "plat_md_sim.h"
#include "storage/space_disk_fixture.h"
#include "storage/storage_pauses.h"
#include "support/stand-ins/standin_calls.h"
#include "support/harness/syslog_capture.h"

namespace kest::test {

using Strings = std::vector<std::string>;

// "code [items]" of each event the callback saw.
inline Strings &Events()
{
    static Strings events;
    return events;
}

inline void Record(SPACE_PROGRESS_EVENT *event)
{
    std::string items;
    const QLIBSZLIST *list = static_cast<const QLIBSZLIST *>(event->pData);
    for (int i = 0; list != nullptr && i < QLIBCSzListCount(list); ++i) {
        items += (i ? ", " : "") + std::string(QLIBCSzListItem(list, i));
    }
    Events().push_back(std::to_string(event->code) + " [" + items + "]");
}

// The calls that change something: without the queries.
inline Strings Changes(const Strings &calls)
{
    Strings changes;
    for (const std::string &call : calls) {
        const bool query = call.rfind("/sbin/vgs ", 0) == 0 || call.rfind("/sbin/pvs ", 0) == 0 ||
                           call.rfind("/sbin/lvs ", 0) == 0 ||
                           call.rfind("/sbin/mdadm -E ", 0) == 0;
        const bool storage = call.rfind("/sbin/", 0) == 0 && call.rfind("/sbin/sfdisk", 0) != 0;
        if (storage && !query) {
            changes.push_back(call);
        }
    }
    return changes;
}

// Partition n of the disk as the tool lists it: {start, size}.
inline std::pair<uint64_t, uint64_t> Listed(const std::string &disk, int n)
{
    uint64_t start = 0;
    const uint64_t size = RCPartitionConfigs(n, disk.c_str(), &start, nullptr);
    return {start, size};
}

constexpr uint64_t kDiskBytes =
    1 * kTB;  // half the appliance's 2 TB: the tool's tables count in 32 bits

// The first layer of 1 TB disks: all of their data area.
inline uint64_t FirstLayerSectors()
{
    const uint64_t sectors = kDiskBytes / 512;
    return (sectors - kExtendedStart - sectors % 32) / 16065 * 16065 / 32 * 32 - 16096;
}

// The space's superblock on its disks, naming its arrays and its group.
inline void WriteSpaceBlock(const Strings &disks, const Strings &arrays)
{
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    snprintf(block->szMagic, sizeof block->szMagic, KEST_BLOCK_MAGIC);
    block->version = KEST_BLOCK_VERSION;
    block->spaceType = SPACE_TYPE_VOLUME;
    snprintf(block->szReference, sizeof block->szReference, "/volume1");
    snprintf(block->szReuseId, sizeof block->szReuseId, "reuse_1");
    block->lvm = 1;
    block->pvCount = static_cast<uint32_t>(arrays.size());
    snprintf(block->szVgPath, sizeof block->szVgPath, "/dev/vg1000");
    snprintf(block->szVgUUID, sizeof block->szVgUUID, "vg1000-uuid");
    for (const std::string &md : arrays) {
        char uuid[RAID_UUID_SIZE] = "";
        EXPECT_EQ(KESTRaidUUIDGet(md.c_str(), uuid, sizeof uuid), 1);
        QLIBCSzListPush(&block->pRaidUUIDs, uuid);
    }
    PQLIBSZLIST list = NewList(disks);
    EXPECT_EQ(KESTSpaceDiskBlockSet(list, block), 0);
    QLIBCSzListFree(list);
    KESTSpaceBlockFree(block);
}

// The space of "/volume1", or null.
inline SPACE_INFO *Volume1()
{
    SPACE_FILTER filter = {};
    filter.szSpacePath = "/volume1";
    SPACE_INFO *list = nullptr;
    if (KESTSpaceInfoEnum(&filter, &list) != 1) {
        KESTSpaceInfoFree(list);
        return nullptr;
    }
    return list;
}

// "/dev/mdN:designed" of each array of the space.
inline Strings ArraysOf(const SPACE_INFO *space)
{
    Strings arrays;
    for (const RAID_LIST *node = space != nullptr ? space->pRaidList : nullptr; node != nullptr;
         node = node->pNext) {
        arrays.push_back(std::string(node->pInfo->szDevPath) + ":" +
                         std::to_string(node->pInfo->designedDisks));
    }
    return arrays;
}

// The uuids the superblock of a disk names.
inline Strings BlockUuids(const std::string &disk)
{
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    Strings uuids;
    if (KESTSpaceDiskBlockGet(disk.c_str(), block) == 1) {
        for (int i = 0; i < QLIBCSzListCount(block->pRaidUUIDs); ++i) {
            uuids.emplace_back(QLIBCSzListItem(block->pRaidUUIDs, i));
        }
    }
    KESTSpaceBlockFree(block);
    return uuids;
}

inline std::string UuidOf(const char *md)
{
    char uuid[RAID_UUID_SIZE] = "";
    KESTRaidUUIDGet(md, uuid, sizeof uuid);
    return uuid;
}

// What the engine and its steps logged.
inline std::string Engine()
{
    std::string lines;
    for (const std::string &text : SyslogTexts()) {
        if (text.find("space_raid") != std::string::npos ||
            text.find("raid_rebuild") != std::string::npos ||
            text.find("space_expand") != std::string::npos ||
            text.find("space_migrate") != std::string::npos) {
            lines += text;
        }
    }
    return lines;
}

// "/volume1", the logical volume "lv" of "/dev/vg1000" on md2 of the kernel
// level over partition 5 of 1 TB disks, with the system partitions in md0
// and md1; syncs the tools start end at their first poll.
class HybridVolumeTest : public PausedStorageTest {
protected:
    void Build(const std::vector<std::string> &disks, int level)
    {
        Events().clear();
        DiskModel(8);
        WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
        const uint64_t p5 = FirstLayerSectors();
        std::vector<std::string> members;
        Strings paths;
        for (const std::string &disk : disks) {
            HybridDisk(fixture_, disk, kDiskBytes, p5);
            members.push_back(disk + "5");
            paths.push_back("/dev/" + disk);
        }
        SystemArrays(fixture_, disks, 8);
        fixture_.AddArray(InSyncArray(2, level, members));
        const uint64_t groupBytes = kTB / 4194304 * 4194304;
        fixture_.AddGroup({"vg1000",
                           "vg1000-uuid",
                           groupBytes,
                           0,
                           4194304,
                           true,
                           {"/dev/md2"},
                           {{"lv", "lv-uuid", groupBytes}}});
        WriteSpaceBlock(paths, {"/dev/md2"});
        ASSERT_EQ(KESTSpaceMapFileDump(), 1);
        ASSERT_EQ(kest::mdsim::SetSyncEnd(0, false), 0);
    }

    // New disks (of twice the size unless told), prepared for the space:
    // the plan.
    SPACE_PARTITION *Prepare(const Strings &disks, const std::vector<uint64_t> &bytes = {})
    {
        for (size_t i = 0; i < disks.size(); ++i) {
            const std::string &disk = disks[i];
            fixture_.AddDisk(disk.substr(5), i < bytes.size() ? bytes[i] : 2 * kDiskBytes);
            fixture_.AddPartition(disk.substr(5) + "1");
            fixture_.AddPartition(disk.substr(5) + "2");
        }
        SPACE_INFO *space = Volume1();
        EXPECT_NE(space, nullptr);
        PQLIBSZLIST list = NewList(disks);
        const SPACE_DISK_INIT_SPEC wanted = {
            1, SPACE_DEVICE_TYPE_HYBRID, list, 0, space, nullptr, nullptr};
        SPACE_PARTITION *plan = nullptr;
        EXPECT_EQ(KESTSpaceDiskInit(&wanted, nullptr, &plan), 0);
        QLIBCSzListFree(list);
        KESTSpaceInfoFree(space);
        for (const SPACE_PARTITION *node = plan; node != nullptr; node = node->pNext) {
            for (const std::string &disk : Items(node->pDisks)) {
                const auto window = Listed(disk, node->partNo);
                fixture_.AddPartition(disk.substr(5) + std::to_string(node->partNo), window.first,
                                      window.second);
            }
        }
        return plan;
    }

    // Runs the engine for the new disks on the plan: its result.
    int Run(const Strings &disks, SPACE_PARTITION *plan, Strings *calls = nullptr,
            int redundancy = 0)
    {
        SPACE_INFO *space = Volume1();
        if (space != nullptr && redundancy != 0) {
            space->redundancy = redundancy;
        }
        PQLIBSZLIST list = NewList(disks);
        const SPACE_EXPAND_CTX ctx = {space, list, nullptr, Record};
        // The engine is to write the map again.
        unlink(SPACE_MAP_FILE);
        int result = -2;
        Strings recorded = StandInCallsDuring([&] { result = KESTSpaceRaidActionRun(&ctx, plan); });
        if (calls != nullptr) {
            *calls = Changes(recorded);
        }
        QLIBCSzListFree(list);
        KESTSpaceInfoFree(space);
        return result;
    }

    StorageFixture fixture_;
};

}  // namespace kest::test

#endif
