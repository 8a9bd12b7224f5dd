// Volume groups, physical and logical volumes as the LVM tools report them.

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::StorageArray;
using kest::test::StorageFixture;
namespace lvmsim = kest::test::lvmsim;

namespace {

// These tests build a simulated appliance with arrays, volume groups and volumes, run the LVM
// query functions against it, and compare what comes back. Most start from StorageFixture, fill it
// through the helpers below, call one query, and check the return code, the resulting list or
// buffer, and often the commands run or the syslog line. Where a tool's output must be malformed
// or exact, canned text takes the place of the simulated answer. Lists from a successful query
// belong to the test, which frees them after its last look at their nodes.
constexpr uint64_t kGiB = kest::test::kGiB;

// Builds an array of one in-sync member, which is enough for a group to sit on. Adding a number a
// second time changes that array's state, which is how a test stops md4 after the groups are made.
void AddRaid1(StorageFixture &fixture, unsigned number, const std::string &member,
              bool running = true)
{
    StorageArray array;
    array.number = number;
    array.level = 1;
    array.members = {{member, "in_sync", "0"}};
    // 1024 * 1024 KB is 1 GiB. The groups state their own sizes, such as 10 GiB on md2, so the two
    // need not agree.
    array.componentKB = 1024 * 1024;
    array.running = running;
    fixture.AddArray(array);
}

// vg1 on md2 with two volumes, vg2 on md3 and md4 with one; an orphan PV.
void MakeTwoGroups(StorageFixture &fixture)
{
    AddRaid1(fixture, 2, "sda5");
    AddRaid1(fixture, 3, "sdb5");
    AddRaid1(fixture, 4, "sdc5");
    // The sizes add up: 6 GiB and 2 GiB of volumes plus 2 GiB free make the 10 GiB of the group.
    fixture.AddGroup({"vg1",
                      "vg1-uuid-aaaa",
                      10 * kGiB,
                      2 * kGiB,
                      4194304,
                      true,
                      {"/dev/md2"},
                      {{"lv1", "lv1-uuid", 6 * kGiB}, {"lv2", "lv2-uuid", 2 * kGiB}}});
    // Two physical volumes and no free space: this group covers a list of more than one PV, a
    // search by the second PV, and a free size of 0.
    fixture.AddGroup({"vg2",
                      "vg2-uuid-bbbb",
                      20 * kGiB,
                      0,
                      4194304,
                      true,
                      {"/dev/md3", "/dev/md4"},
                      {{"iscsi_1", "iscsi-uuid", 20 * kGiB}}});
    fixture.AddPartition("sdq1", 2048, 8192);
    fixture.AddOrphanPv("/dev/sdq1");
}

// Copies the names into strings, so that they compare by value and outlive the list they came
// from.
std::vector<std::string> Pvs(const LVM_VG_SB *vg)
{
    std::vector<std::string> pvs;
    for (int i = 0; i < QLIBCSzListCount(vg->pPvList); ++i) {
        pvs.push_back(QLIBCSzListItem(vg->pPvList, i));
    }
    return pvs;
}

// Flattens the chain into one "name path uuid size" string per volume, sizes in bytes, so that a
// single comparison covers contents and order. A null head gives an empty vector.
std::vector<std::string> Lvs(const LVM_LV_INFO *lv)
{
    std::vector<std::string> lvs;
    for (; lv != nullptr; lv = lv->pNext) {
        lvs.push_back(std::string(lv->szName) + " " + lv->szPath + " " + lv->szUUID + " " +
                      std::to_string(lv->size));
    }
    return lvs;
}

TEST(LvmVgSb, TwoGroupsComeBackReversed)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    // Each volume has its node, a file of its size, linked from the group's folder.
    struct stat node;
    ASSERT_EQ(stat("/dev/vg1/lv2", &node), 0);
    EXPECT_EQ(static_cast<uint64_t>(node.st_size), 2 * kGiB);
    // readlink does not terminate what it writes, so the buffer is zeroed and the call is offered
    // one byte less than its size.
    char target[64] = {};
    EXPECT_GT(readlink("/dev/vg1/lv2", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../mapper/vg1-lv2");
    LVM_VG_SB_LIST *list = nullptr;
    std::vector<std::string> calls =
        kest::test::StandInCallsDuring([&] { EXPECT_EQ(KESTLvmVgSbEnum(&list), 2); });
    // The order matters here: the model's RAID key is read first, then one vgs lists the groups,
    // then each group is asked for its physical volumes and after that its volumes. vg1 is queried
    // before vg2, yet vg2 heads the list, so each group is put in front of the earlier ones.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "/bin/get_key_value /etc.defaults/kestinfo.conf supportraid",
                         "/sbin/vgs --noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size "
                         "--separator | --unit b",
                         "/sbin/vgs --noheading -o pv_name /dev/vg1",
                         "/sbin/vgs --noheading /dev/vg1 -o lv_name,lv_uuid,lv_size --units b "
                         "--nosuffix --separator |",
                         "/sbin/vgs --noheading -o pv_name /dev/vg2",
                         "/sbin/vgs --noheading /dev/vg2 -o lv_name,lv_uuid,lv_size --units b "
                         "--nosuffix --separator |"}));
    // These are assertions because the lines after them follow both pointers.
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->pNext, nullptr);
    EXPECT_EQ(list->pNext->pNext, nullptr);
    // Both pointers are borrowed from the list and serve as expected values in the searches below,
    // so the list must live until those are done.
    const LVM_VG_SB *vg2 = list->pVgSb;
    const LVM_VG_SB *vg1 = list->pNext->pVgSb;
    EXPECT_STREQ(vg2->szName, "vg2");
    EXPECT_STREQ(vg2->szPath, "/dev/vg2");
    EXPECT_STREQ(vg2->szUUID, "vg2-uuid-bbbb");
    EXPECT_EQ(vg2->size, 20 * kGiB);
    EXPECT_EQ(vg2->free, 0u);
    EXPECT_EQ(vg2->extentSize, 4194304u);
    EXPECT_EQ(Pvs(vg2), (std::vector<std::string>{"/dev/md3", "/dev/md4"}));
    EXPECT_EQ(Lvs(vg2->pLvList),
              (std::vector<std::string>{"iscsi_1 /dev/vg2/iscsi_1 iscsi-uuid 21474836480"}));
    EXPECT_STREQ(vg1->szName, "vg1");
    EXPECT_EQ(vg1->free, 2 * kGiB);
    EXPECT_EQ(Pvs(vg1), (std::vector<std::string>{"/dev/md2"}));
    EXPECT_EQ(Lvs(vg1->pLvList),
              (std::vector<std::string>{"lv1 /dev/vg1/lv1 lv1-uuid 6442450944",
                                        "lv2 /dev/vg1/lv2 lv2-uuid 2147483648"}));

    // A search matches whole strings: "vg1-uuid" and "/dev/md" are mere prefixes of existing
    // values and find nothing. Criteria with both fields null also find nothing, which is 0 and
    // not an error.
    const struct {
        const char *uuid;
        const char *pv;
        int rc;
        const LVM_VG_SB *found;
    } searches[] = {
        {"vg1-uuid-aaaa", nullptr, 1, vg1},
        {nullptr, "/dev/md4", 1, vg2},
        {"vg1-uuid", "/dev/md", 0, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    for (const auto &s : searches) {
        LVM_VG_SB_SEARCH criteria{s.uuid, s.pv};
        // Starts as a real group, so that a null afterwards proves that an unsuccessful search
        // clears the result.
        LVM_VG_SB *found = list->pVgSb;
        EXPECT_EQ(KESTLvmVgSbListSearch(list, &criteria, &found), s.rc);
        EXPECT_EQ(found, s.found);
    }
    LVM_VG_SB *found = nullptr;
    // Missing criteria are an error, -1, unlike criteria that are present but empty, which gave 0
    // above.
    EXPECT_EQ(KESTLvmVgSbListSearch(list, nullptr, &found), -1);
    KESTLvmVgSbListFree(list);
}

TEST(LvmVgSb, AGroupIsListedWhileItsArraysRun)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    // Puts md4 back as stopped. vg2 needs both md3 and md4, so it drops out although md3 still
    // runs, and only vg1 is counted.
    AddRaid1(fixture, 4, "sdc5", false);
    LVM_VG_SB_LIST *list = nullptr;
    EXPECT_EQ(KESTLvmVgSbEnum(&list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->pVgSb->szName, "vg1");
    KESTLvmVgSbListFree(list);
}

TEST(LvmVgSb, AGroupWithoutPhysicalVolumesFailsTheEnumeration)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    // The empty braces are the physical volumes and the volumes. vg1 and vg2 are still sound, but
    // one group without a PV makes the whole call return -1 and leave no partial list.
    fixture.AddGroup({"vg3", "vg3-uuid", kGiB, kGiB, 4194304, true, {}, {}});
    LVM_VG_SB_LIST *list = nullptr;
    EXPECT_EQ(KESTLvmVgSbEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "lvm_vg_sb_enum.cpp:%d Failed to get pv by doing '/sbin/vgs --noheading -o "
        "pv_name /dev/vg3 2>/dev/null'"));
}

TEST(LvmVgSb, AModelWithoutRaidSupportRunsNothing)
{
    // The false makes a model without RAID support. The groups are created all the same, so the
    // result of 0 comes from the model check and not from an absence of groups.
    StorageFixture fixture(false);
    MakeTwoGroups(fixture);
    LVM_VG_SB_LIST *list = nullptr;
    std::vector<std::string> calls =
        kest::test::StandInCallsDuring([&] { EXPECT_EQ(KESTLvmVgSbEnum(&list), 0); });
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "/bin/get_key_value /etc.defaults/kestinfo.conf supportraid"}));
    EXPECT_EQ(list, nullptr);
}

TEST(LvmVgSb, LinesThatDoNotParse)
{
    StorageFixture fixture;
    // The two queries treat a short line differently. A group line needs five fields and is
    // skipped when it has four, so the call still succeeds with 0; a volume line needs three, and
    // one with two fails the query with -1.
    const struct {
        const char *what;
        const char *vgs;
        int rc;
    } cases[] = {
        {"a group line of four fields is passed over", "  vg1|uuid|1B|2B\n", 0},
        {"a volume line of two fields ends the volume query", "  lv1|uuid\n", -1},
    };
    kest::test::SetCannedOutput("vgs", cases[0].vgs);
    LVM_VG_SB_LIST *list = nullptr;
    EXPECT_EQ(KESTLvmVgSbEnum(&list), cases[0].rc);
    EXPECT_EQ(list, nullptr);

    // Replaces the canned group line, since both queries read from the same tool, vgs.
    kest::test::SetCannedOutput("vgs", cases[1].vgs);
    LVM_LV_INFO *lvs = nullptr;
    EXPECT_EQ(KESTLvmVgSbEnumLv("/dev/vg1", &lvs), cases[1].rc);
    EXPECT_EQ(lvs, nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "lvm_vg_sb_enum_lv.cpp:%d Failed to get lv_name lv_uuid from '  lv1|uuid'"));
}

// A group's path as the caller spells it, with or without a last "/".
TEST(LvmVgSb, AVolumesPathIsItsGroupsPathAndItsName)
{
    StorageFixture fixture;
    kest::test::SetCannedOutput("vgs", "  lv1|uuid-1|4096\n");
    // Both spellings must give "/dev/vg1/lv1", so the separator is added only when the group's
    // path does not already end in one.
    for (const char *group : {"/dev/vg1", "/dev/vg1/"}) {
        SCOPED_TRACE(group);
        LVM_LV_INFO *lvs = nullptr;
        ASSERT_EQ(KESTLvmVgSbEnumLv(group, &lvs), 0);
        ASSERT_NE(lvs, nullptr);
        EXPECT_STREQ(lvs->szName, "lv1");
        EXPECT_STREQ(lvs->szPath, "/dev/vg1/lv1");
        KESTLvmLvInfoListFree(lvs);
    }
}

TEST(LvmPvSb, EveryPhysicalVolumeReversed)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    LVM_PV_SB_LIST *list = nullptr;
    // Four are md2, md3 and md4 from the groups plus the orphan sdq1.
    ASSERT_EQ(KESTLvmPvSbEnum(&list), 4);
    std::vector<std::string> pvs;
    for (const LVM_PV_SB_LIST *node = list; node != nullptr; node = node->pNext) {
        pvs.push_back(std::string(node->pPvSb->szPvName) + "," + node->pPvSb->szVgPath + "," +
                      node->pPvSb->szVgUUID + "," + std::to_string(node->pPvSb->pvCount));
    }
    // The last field is how many physical volumes the group has, not a position: md3 and md4 both
    // say 2. The orphan has an empty group path and uuid and a count of 0.
    EXPECT_EQ(pvs, (std::vector<std::string>{"/dev/sdq1,,,0", "/dev/md4,/dev/vg2,vg2-uuid-bbbb,2",
                                             "/dev/md3,/dev/vg2,vg2-uuid-bbbb,2",
                                             "/dev/md2,/dev/vg1,vg1-uuid-aaaa,1"}));
    KESTLvmPvSbListFree(list);
}

TEST(LvmLvUuid, FromLvs)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    // The marker text shows whether a call wrote to the buffer at all.
    char uuid[64] = "untouched";
    std::vector<std::string> calls = kest::test::StandInCallsDuring(
        [&] { EXPECT_EQ(KESTLvmLvUUIDGet("/dev/vg1/lv2", uuid, sizeof uuid), 0); });
    EXPECT_STREQ(uuid, "lv2-uuid");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"/usr/sbin/lvs --noheading -o lv_uuid /dev/vg1/lv2"}));

    // The marker is put back because the first query overwrote it. An unknown volume returns 0 and
    // leaves the buffer alone, so a caller cannot tell from the return code that nothing was
    // found.
    snprintf(uuid, sizeof uuid, "untouched");
    EXPECT_EQ(KESTLvmLvUUIDGet("/dev/vg1/none", uuid, sizeof uuid), 0);
    EXPECT_STREQ(uuid, "untouched");
    // Four bytes hold three characters and the terminator, so "lv2-uuid" is cut to "lv2" and the
    // call still returns 0. Only a size of 0 is refused.
    char small[4] = {};
    EXPECT_EQ(KESTLvmLvUUIDGet("/dev/vg1/lv2", small, sizeof small), 0);
    EXPECT_STREQ(small, "lv2");
    EXPECT_EQ(KESTLvmLvUUIDGet("/dev/vg1/lv2", uuid, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A tool that cannot be started has not answered "nothing": the query fails.
TEST(LvmLvUuid, ToolsThatCannotBeStartedFailTheQueries)
{
    StorageFixture fixture;
    MakeTwoGroups(fixture);
    // Two ways of making a tool unstartable: vgs is run by its full path and has to be removed,
    // while lvs is looked up through PATH, which is emptied of tools below.
    ASSERT_EQ(unlink("/sbin/vgs"), 0);
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string path = getenv("PATH");
    setenv("PATH", "/nowhere", 1);
    char uuid[64] = "untouched";
    EXPECT_EQ(KESTLvmLvUUIDGet("/dev/vg1/lv2", uuid, sizeof uuid), -1);
    // Restored straight after the call, so that the rest of the process finds its tools again.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FORK_FAILED);
    EXPECT_STREQ(uuid, "untouched");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "lvm_lv_uuid_get.cpp:%d Failed to do 'lvs --noheading -o lv_uuid /dev/vg1/lv2', errno=%s"));

    LVM_VG_SB_LIST *list = nullptr;
    EXPECT_EQ(KESTLvmVgSbEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FORK_FAILED);
}

TEST(LvmLvPath, TheVolumeOnADevice)
{
    StorageFixture fixture;
    // md20 and its group come before md2, so a lookup that compared only the start of the name
    // would answer "/dev/md2" with vg20's volume.
    AddRaid1(fixture, 20, "sda5");
    AddRaid1(fixture, 2, "sdb5");
    AddRaid1(fixture, 3, "sdc5");
    fixture.AddGroup({"vg20", "u20", kGiB, 0, 4194304, true, {"/dev/md20"}, {{"big", "ub", kGiB}}});
    fixture.AddGroup({"vg2", "u2", kGiB, 0, 4194304, true, {"/dev/md2"}, {{"lv1", "ul", kGiB}}});
    fixture.AddGroup({"vg3", "u3", kGiB, kGiB, 4194304, true, {"/dev/md3"}, {}});
    const struct {
        const char *device;
        int size;
        int rc;
        const char *path;
    } cases[] = {
        {"/dev/md2", 64, 0, "/dev/vg2/lv1"},
        {"/dev/md20", 64, 0, "/dev/vg20/big"},
        {"/dev/md3", 64, -1, ""},  // no volume on it
        {"/dev/md5", 64, -1, ""},
        {"/dev/md2", 12, -1, ""},  // "/dev/vg2/lv1" needs 13
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        // Zeroed for each case, so the expected "" also shows that a failed call leaves no partial
        // path behind.
        char path[64] = {};
        EXPECT_EQ(KESTLvmGetLvPath(c.device, path, c.size), c.rc);
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(kest::test::StandInCalls().back(),
              "/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading --separator :");
}

TEST(LvmLvPath, LinesWithoutTheirColons)
{
    StorageFixture fixture;
    // Each line lacks something at a different field, and the logged text shows how far the parse
    // got: "plv=lv1" has no colon after the volume, "pvg=vg2" none after the group, and a bare
    // device none at all. In the last line the colons are there but the volume's name is empty,
    // which fails too.
    const struct {
        const char *line;
        const char *log;
    } cases[] = {
        {"  /dev/md2:vg2:lv1\n", "lvm_get_lv_path.cpp:%d plv=lv1"},
        {"  /dev/md2:vg2\n", "lvm_get_lv_path.cpp:%d pvg=vg2"},
        {"  /dev/md2\n", "lvm_get_lv_path.cpp:%d szBuf=  /dev/md2"},
        {"  /dev/md2:vg2::\n", "lvm_get_lv_path.cpp:%d plv=:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        kest::test::SetCannedOutput("pvs", c.line);
        char path[64] = {};
        EXPECT_EQ(KESTLvmGetLvPath("/dev/md2", path, sizeof path), -1);
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log));
    }
}

TEST(LvmPath, Parse)
{
    // Accepted is "/dev/vg", digits, and optionally one "/" with a name that is not empty. That
    // refuses missing digits, trailing letters, a sign, a bare last "/" and further path
    // components such as "..".
    const struct {
        const char *path;
        int rc;
        int number;
        const char *name;
        const char *volume;
    } cases[] = {
        {"/dev/vg1000", 0, 1000, "vg1000", ""},
        {"/dev/vg2/lv1", 0, 2, "vg2", "lv1"},
        {"/dev/vg0/volume_1", 0, 0, "vg0", "volume_1"},
        {"/dev/md2", -1, 0, "", ""},
        {"/dev/vg", -1, 0, "", ""},
        {"/dev/vg2x", -1, 0, "", ""},
        {"/dev/vg2/", -1, 0, "", ""},
        {"/dev/vg2/../../etc", -1, 0, "", ""},
        {"/dev/vg-1/lv", -1, 0, "", ""},
        {"/dev", -1, 0, "", ""},
        {"", -1, 0, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // On the heap at its own size, so that a read past its end is seen.
        std::vector<char> path(c.path, c.path + strlen(c.path) + 1);
        LVM_PATH_INFO info{};
        ASSERT_EQ(KESTLvmPathParse(path.data(), &info), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(info.vgNum, c.number);
            EXPECT_STREQ(info.szVgName, c.name);
            // The group's path leaves the volume out: "/dev/vg2/lv1" gives "/dev/vg2".
            EXPECT_EQ(std::string(info.szVgPath), std::string("/dev/") + c.name);
            EXPECT_STREQ(info.szLvName, c.volume);
        } else {
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR, std::string("lvm_path_parse.cpp:%d Unsupported vg path: ") + c.path));
        }
    }
    LVM_PATH_INFO info{};
    // A null path is a bad parameter, whereas the empty string above is parsed and logged as
    // unsupported.
    EXPECT_EQ(KESTLvmPathParse(nullptr, &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
