// LVM commands: the lines the stand-ins record, what they change in the
// groups and their nodes, and the multi-step removals.

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "storage/storage_pauses.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/stand-ins/recorded_program.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::Pauses;
using kest::test::StandInCallsDuring;
using kest::test::StorageArray;
using kest::test::StorageFixture;
namespace lvmsim = kest::test::lvmsim;

namespace {

constexpr uint64_t kGiB = kest::test::kGiB;
constexpr uint64_t kMiB = 1024 * 1024;

void AddRaid1(StorageFixture &fixture, unsigned number, const std::string &member)
{
    StorageArray array = kest::test::InSyncArray(number, 1, {member});
    // 1024 * 1024 KB is 1 GiB for each array. That is why a group that grows by such an array
    // gains 1024 MiB.
    array.componentKB = 1024 * 1024;
    fixture.AddArray(array);
}

// The result points into the state that was passed in and is good only as long as that lives; null
// means no such group. Callers therefore keep the loaded state in a variable, as a temporary would
// be gone before the pointer is used.
const lvmsim::Group *FindGroup(const lvmsim::State &state, const std::string &name)
{
    for (const lvmsim::Group &group : state.groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

// Loads the recorded state afresh and puts a group into one line to compare: the group of
// MakeGroup reads "lv:4096M free 6144M". A group without volumes gives " free ..." with a leading
// blank, and a missing group gives "(none)".
std::string Volumes(const std::string &group)
{
    lvmsim::State state = lvmsim::Load();
    const lvmsim::Group *found = FindGroup(state, group);
    if (found == nullptr) {
        return "(none)";
    }
    std::string text;
    for (const lvmsim::LogicalVolume &lv : found->lvs) {
        text += (text.empty() ? "" : " ") + lv.name + ":" + std::to_string(lv.bytes / kMiB) + "M";
    }
    return text + " free " + std::to_string(found->freeBytes / kMiB) + "M";
}

// Lists the physical volumes that belong to no group, separated by blanks, and is empty when there
// are none. A physical volume inside a group does not appear.
std::string Orphans()
{
    std::string text;
    for (const std::string &pv : lvmsim::Load().orphanPvs) {
        text += (text.empty() ? "" : " ") + pv;
    }
    return text;
}

class LvmCommands : public kest::test::PausedStorageTest {
protected:
    // vg1 on md2: lv of 4 GiB in 10 GiB, inactive; md3 and sdq1 not yet in use.
    void MakeGroup()
    {
        // The group's sizes are stated in AddGroup and do not follow from the 1 GiB array below
        // it.
        AddRaid1(fixture_, 2, "sda5");
        AddRaid1(fixture_, 3, "sdb5");
        fixture_.AddGroup({"vg1",
                           "vg1-uuid",
                           10 * kGiB,
                           6 * kGiB,
                           4 * kMiB,
                           false,
                           {"/dev/md2"},
                           {{"lv", "lv-uuid", 4 * kGiB}}});
        fixture_.AddPartition("sdq1", 2048, 8192);
    }

    StorageFixture fixture_;
};

TEST_F(LvmCommands, EachCommandByItsLineAndWhatItChanges)
{
    MakeGroup();
    // The steps run in this order on one state, so each figure follows from the one before. The
    // group starts with 4096M used and 6144M free. /dev/md3 adds 1024M, which gives 7168M free;
    // the volume at 5000M leaves 11264 - 5000 = 6264M; size 0 takes all 11264M. A step inserted or
    // moved changes the numbers after it.
    const struct {
        const char *what;
        std::function<int()> call;
        int rc;
        std::vector<std::string> calls;
        std::function<bool()> after;
    } steps[] = {
        {"every group activated",
         [] { return KESTLvmVgActivate(nullptr); },
         0,
         {"/sbin/vgchange -ay"},
         [] { return kest::test::Exists("/dev/vg1/lv"); }},
        {"one deactivated: its nodes go",
         [] { return KESTLvmVgDeactivate("/dev/vg1"); },
         0,
         {"/sbin/vgchange -an /dev/vg1"},
         [] { return !kest::test::Exists("/dev/mapper/vg1-lv"); }},
        {"an empty group text is every group",
         [] { return KESTLvmVgActivate(""); },
         0,
         {"/sbin/vgchange -ay"},
         [] { return kest::test::Exists("/dev/mapper/vg1-lv"); }},
        {"no such group",
         [] { return KESTLvmVgActivate("/dev/vg9"); },
         -1,
         {"/sbin/vgchange -ay /dev/vg9"},
         [] { return true; }},
        {"a physical volume made",
         [] { return KESTLvmPvCreate("/dev/md3"); },
         0,
         {"/sbin/pvcreate -ff -y --metadatasize 512K /dev/md3"},
         [] { return Orphans() == "/dev/md3"; }},
        {"the group grows by it",
         [] { return KESTLvmVgExpand("/dev/vg1", "/dev/md3"); },
         0,
         {"/sbin/vgextend /dev/vg1 /dev/md3"},
         [] { return Orphans().empty() && Volumes("vg1") == "lv:4096M free 7168M"; }},
        {"the volume to a size",
         [] { return KESTLvmLvExpand("/dev/vg1", "lv", 5000); },
         0,
         {"/sbin/lvextend --alloc inherit /dev/vg1/lv --size 5000M"},
         [] { return Volumes("vg1") == "lv:5000M free 6264M"; }},
        {"the volume over the whole group",
         [] { return KESTLvmLvExpand("/dev/vg1", "lv", 0); },
         0,
         {"/sbin/lvextend --alloc inherit /dev/vg1/lv -l100%VG"},
         [] { return Volumes("vg1") == "lv:11264M free 0M"; }},
        {"no room left",
         [] { return KESTLvmLvExpand("/dev/vg1", "lv", 20000); },
         -1,
         {"/sbin/lvextend --alloc inherit /dev/vg1/lv --size 20000M"},
         [] { return Volumes("vg1") == "lv:11264M free 0M"; }},
        {"a scan", [] { return KESTLvmPvscan(); }, 0, {"/sbin/lvm pvscan"}, [] { return true; }},
        {"the volume removed",
         [] { return KESTLvmLvRemove("/dev/vg1", "lv"); },
         0,
         {"/sbin/lvremove -f /dev/vg1/lv"},
         [] {
             // No volume is left, so the text begins with the blank before "free", and the whole
             // 11264M is free again.
             return Volumes("vg1") == " free 11264M" && !kest::test::Exists("/dev/mapper/vg1-lv");
         }},
        {"an orphan made and removed",
         [] { return KESTLvmPvCreate("/dev/sdq1") + KESTLvmPvRemove("/dev/sdq1"); },
         0,
         {"/sbin/pvcreate -ff -y --metadatasize 512K /dev/sdq1", "/sbin/pvremove -ff -y /dev/sdq1"},
         [] { return Orphans().empty(); }},
        {"no such physical volume",
         [] { return KESTLvmPvRemove("/dev/sdq1"); },
         -1,
         {"/sbin/pvremove -ff -y /dev/sdq1"},
         [] { return true; }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(step.call(), step.rc); });
        EXPECT_EQ(calls, step.calls);
        EXPECT_TRUE(step.after());
    }
    // The output of lvextend is kept in this log, so the reason for the step without room can be
    // read there. That of vgchange goes to /dev/null, and a failure is known only by the command
    // line in the syslog.
    EXPECT_NE(kest::test::ReadFile("/var/log/lv_log_expand").find("Insufficient free space"),
              std::string::npos);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "lvm_vg_activate.cpp:%d Failed to do '/sbin/vgchange -ay /dev/vg9 > /dev/null 2>&1'"));
}

TEST_F(LvmCommands, AVolumeKeepsItsDataWhileItsGroupIsDown)
{
    MakeGroup();
    // The group is laid inactive, so the volume has no node to write to until this call.
    ASSERT_EQ(KESTLvmVgActivate("/dev/vg1"), 0);
    const std::string data = "data of the volume";
    kest::test::WriteAt("/dev/vg1/lv", 4096, data);
    ASSERT_EQ(KESTLvmVgDeactivate(nullptr), 0);
    // With the node gone, the read further down must go through a node made anew, and the data
    // must come from what lies behind it.
    EXPECT_FALSE(kest::test::Exists("/dev/vg1/lv"));
    ASSERT_EQ(KESTLvmVgActivate(nullptr), 0);
    std::string read(data.size(), '\0');
    int fd = open("/dev/vg1/lv", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Comparing with the full size catches a short read as well as an error. The cast avoids
    // comparing a signed with an unsigned value.
    EXPECT_EQ(pread(fd, read.data(), read.size(), 4096), static_cast<ssize_t>(read.size()));
    close(fd);
    EXPECT_EQ(read, data);
}

TEST_F(LvmCommands, ACommandKilledBySignalFails)
{
    MakeGroup();
    // The fate is an exit status and a signal. The second case is an ordinary exit with 3, the
    // others end by a signal with status 0, which must not be taken for success.
    const struct {
        const char *program;
        kest::test::StandInFate fate;
        std::function<int()> call;
    } cases[] = {
        {"vgchange", {0, SIGKILL}, [] { return KESTLvmVgActivate(nullptr); }},
        {"vgchange", {3, 0}, [] { return KESTLvmVgDeactivate(nullptr); }},
        {"pvcreate", {0, SIGSEGV}, [] { return KESTLvmPvCreate("/dev/md3"); }},
        {"lvm", {0, SIGTERM}, [] { return KESTLvmPvscan(); }},
        {"lvremove", {0, SIGKILL}, [] { return KESTLvmLvRemove("/dev/vg1", "lv"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        kest::test::SetStorageFate(c.program, "", c.fate);
        EXPECT_EQ(c.call(), -1);
        // A fate stays set until it is cleared and would otherwise reach into the next case that
        // runs the same program.
        kest::test::ClearStorageFates();
    }
    // The volume and the free space are as MakeGroup laid them, since none of the commands got to
    // its work.
    EXPECT_EQ(Volumes("vg1"), "lv:4096M free 6144M");
}

TEST_F(LvmCommands, TheGrowthLogIsNeverWrittenThroughALink)
{
    MakeGroup();
    kest::test::WriteFile("/etc/victim", "kept\n");
    // The result is not checked, because the directory may be there already.
    mkdir("/var/log", 0755);
    ASSERT_EQ(symlink("/etc/victim", "/var/log/lv_log_expand"), 0);
    EXPECT_TRUE(
        StandInCallsDuring([] { EXPECT_EQ(KESTLvmLvExpand("/dev/vg1", "lv", 0), -1); }).empty());
    EXPECT_EQ(kest::test::ReadFile("/etc/victim"), "kept\n");
}

TEST_F(LvmCommands, GroupRemovalActsOnAGroupPathOnly)
{
    MakeGroup();
    // rm has its calls recorded too, so that the lists below show what would be deleted and not
    // just the LVM commands.
    kest::test::RecordCallsOf("/bin/rm");
    kest::test::WriteFile("/etc/keep", "");
    // One path passes: /dev/vg and a number, with no leading zero and nothing behind it. The path
    // ends up in "rm -rf", and "/dev/vg1/../../etc" would resolve to /etc, so a check of the
    // beginning alone is not enough.
    const struct {
        const char *path;
        int rc;
        std::vector<std::string> calls;
    } cases[] = {
        {"/dev/md2", -1, {}},
        {"/dev/vg1/../../etc", -1, {}},
        {"/dev/vg1/lv", -1, {}},
        {"/dev/vg", -1, {}},
        {"/dev/vg01", -1, {}},
        {"/dev/vg1x", -1, {}},
        {nullptr, -1, {}},
        {"/dev/vg1", 0, {"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        // Reset for each case, or the bad parameter error of the case before would pass for this
        // one's.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTLvmVgRemove(c.path), c.rc); });
        // For a refused path the list is empty: the check comes before the first command.
        EXPECT_EQ(calls, c.calls);
        if (c.rc != 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        }
    }
    EXPECT_TRUE(kest::test::Exists("/etc/keep"));
    EXPECT_EQ(Volumes("vg1"), "(none)");
    // Removing the group does not wipe what it lay on: /dev/md2 is still a physical volume, now in
    // no group.
    EXPECT_EQ(Orphans(), "/dev/md2");
}

TEST_F(LvmCommands, MapperCleanUpTakesTheGroupsOwnDevices)
{
    kest::test::RecordCallsOf("/bin/rm");
    // Only "vg3-lv" is the group's. "vg30-lv" and "vg3x" begin with the same letters, so the match
    // has to include the dash that ends the group's name.
    for (const char *name : {"vg3-lv", "vg30-lv", "vg3x", "control"}) {
        kest::test::WriteFile(std::string("/dev/mapper/") + name, "");
    }
    kest::test::WriteFile("/dev/vg3/lv", "");
    const struct {
        const char *path;
        std::vector<std::string> calls;
    } cases[] = {
        {"/dev/vg1/../..", {}},
        {"/dev/vgx", {}},
        {"/dev/vg3/lv", {}},
        {nullptr, {}},
        {"/dev/vg3",
         {"/sbin/dmsetup remove vg3-lv", "/bin/rm -f /dev/mapper/vg3-lv", "/bin/rm -rf /dev/vg3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        // The function is judged by its commands alone: none for a path that is no group's, and
        // for /dev/vg3 first the mapping, then its node, then the group's directory.
        EXPECT_EQ(StandInCallsDuring([&] { KESTLvmRemoveDev(c.path); }), c.calls);
    }
    EXPECT_FALSE(kest::test::Exists("/dev/mapper/vg3-lv"));
    EXPECT_FALSE(kest::test::Exists("/dev/vg3/lv"));
    for (const char *name : {"vg30-lv", "vg3x", "control"}) {
        EXPECT_TRUE(kest::test::Exists(std::string("/dev/mapper/") + name)) << name;
    }
}

TEST_F(LvmCommands, RemovingAGroupWithItsVolumesGoesOnPastFailures)
{
    MakeGroup();
    // /dev/md3 is made a physical volume outside the group, so the list below holds one of each
    // kind.
    ASSERT_EQ(KESTLvmPvCreate("/dev/md3"), 0);
    kest::test::SetStorageFate("vgremove", "", {5, 0});
    PQLIBSZLIST pvs = QLIBCSzListAlloc(128);
    QLIBCSzListPush(&pvs, "/dev/md3");
    QLIBCSzListPush(&pvs, "/dev/md2");
    std::vector<std::string> calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTLvmRemove("/dev/vg1", pvs), 0); });
    QLIBCSzListFree(pvs);
    EXPECT_EQ(calls, (std::vector<std::string>{"/sbin/vgremove -f /dev/vg1",
                                               "/sbin/pvremove -ff -y /dev/md3",
                                               "/sbin/pvremove -ff -y /dev/md2"}));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "lvm_remove.cpp:%d failed to remove VG /dev/vg1"));
    EXPECT_EQ(Orphans(), "");
}

TEST_F(LvmCommands, PhysicalVolumesOnDisksAreRemovedInPasses)
{
    // These two commands make up one look at the physical volumes. Each pass begins with them, so
    // counting the pairs counts the passes.
    const std::vector<std::string> scan = {
        "/sbin/lvm pvscan",
        "/sbin/pvs --noheading -o pv_name,vg_name,vg_uuid,pv_count --separator |"};
    // A pass looks and then removes what it found; the work ends with a look that finds nothing.
    // One round of removals thus takes 2 scans, and a removal that keeps failing takes 10 passes
    // and a final look, 11 scans, with -1 as the result.
    const struct {
        const char *what;
        bool diskGroup;
        bool pvremoveFails;
        int rc;
        size_t scans;
    } cases[] = {
        {"md physical volumes only: one pass", false, false, 0, 1},
        {"a disk group and an orphan: removed, then a clean pass", true, false, 0, 2},
        {"a removal that keeps failing: ten passes and a last look", true, true, -1, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded state outlives a case, so it is emptied here; otherwise groups and orphans
        // of the case before would be counted in.
        lvmsim::Save(lvmsim::State{});
        StorageFixture fixture;
        AddRaid1(fixture, 2, "sda5");
        fixture.AddGroup({"vg1", "vg1-uuid", 1 * kGiB, 0, 4 * kMiB, true, {"/dev/md2"}, {}});
        if (c.diskGroup) {
            fixture.AddPartition("sdq1", 2048, 8192);
            fixture.AddPartition("sdr1", 2048, 8192);
            fixture.AddGroup({"vg2", "vg2-uuid", 4 * kMiB, 0, 4 * kMiB, true, {"/dev/sdq1"}, {}});
            fixture.AddOrphanPv("/dev/sdr1");
        }
        if (c.pvremoveFails) {
            // The fate is tied to the argument /dev/sdr1, so pvremove still works for /dev/sdq1.
            kest::test::SetStorageFate("pvremove", "/dev/sdr1", {5, 0});
        }
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTLvmPvRemoveAllOnDisks(), c.rc); });
        size_t scans = 0;
        // Written as i + 1 < size, the condition holds up for an empty list, where size - 1 would
        // wrap round to a huge unsigned number.
        for (size_t i = 0; i + 1 < calls.size(); ++i) {
            scans += calls[i] == scan[0] && calls[i + 1] == scan[1] ? 1 : 0;
        }
        EXPECT_EQ(scans, c.scans);
        if (!c.diskGroup) {
            EXPECT_EQ(calls, scan);
        }
        if (c.diskGroup && !c.pvremoveFails) {
            // The first two and the last two calls are the scans. Between them the orphan goes
            // first, then the disk group, and its physical volume after the group that used it.
            EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end() - 2),
                      (std::vector<std::string>{"/sbin/pvremove -ff -y /dev/sdr1",
                                                "/sbin/vgremove -f /dev/vg2",
                                                "/sbin/pvremove -ff -y /dev/sdq1"}));
        }
        lvmsim::State state = lvmsim::Load();
        EXPECT_NE(FindGroup(state, "vg1"), nullptr);
        // The disk group is gone in the failing case too: the trouble with /dev/sdr1 does not stop
        // the other removals. vg1 on an md device is left alone throughout.
        EXPECT_EQ(FindGroup(state, "vg2"), nullptr);
        EXPECT_EQ(Orphans(), c.pvremoveFails ? "/dev/sdr1" : "");
        kest::test::ClearStorageFates();
    }
}

TEST_F(LvmCommands, TearingDownTheVolumesAboveADevice)
{
    AddRaid1(fixture_, 2, "sda5");
    AddRaid1(fixture_, 3, "sdb5");
    AddRaid1(fixture_, 4, "sdc5");
    // lv10 begins with the same letters as lv1, and both it and the snapshot lv1s1 are mounted.
    // This shows whether names are compared whole.
    fixture_.AddGroup({"vg1",
                       "vg1-uuid",
                       10 * kGiB,
                       0,
                       4 * kMiB,
                       true,
                       {"/dev/md2"},
                       {{"lv1", "lv1-uuid", 8 * kGiB},
                        {"lv1s1", "snap-uuid", 1 * kGiB},
                        {"lv10", "lv10-uuid", 1 * kGiB}}});
    fixture_.AddGroup({"data",
                       "data-uuid",
                       1 * kGiB,
                       0,
                       4 * kMiB,
                       true,
                       {"/dev/md3"},
                       {{"lv", "lv-uuid", 1 * kGiB}}});
    fixture_.AddOrphanPv("/dev/md4");
    kest::test::MountVolume("/volume1s", 4 * kMiB, "/dev/vg1/lv1s1");
    kest::test::MountVolume("/volume10", 4 * kMiB, "/dev/vg1/lv10");
    const std::string pvs = "/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading --separator :";
    // In the /dev/md2 case the order matters: the snapshot is unmounted before its volume is
    // removed, and the snapshot goes before lv1, then the group, then the physical volume. lv10
    // gets no command of its own and goes with the group. The one pause of 1 belongs to the case
    // with the unmount.
    const struct {
        const char *what;
        const char *device;
        std::vector<std::string> calls;
        std::vector<unsigned> pauses;
    } cases[] = {
        {"a device without a volume", "/dev/md4", {pvs}, {}},
        {"the snapshot mounts, the volume, its group, the physical volume",
         "/dev/md2",
         {pvs, "/bin/umount -f -k /volume1s", "/sbin/lvremove -f /dev/vg1/lv1s1",
          "/sbin/lvremove -f /dev/vg1/lv1", "/sbin/vgremove -f /dev/vg1",
          "/sbin/pvremove -f /dev/md2"},
         {1}},
        {"a group that is no pool's is not removed",
         "/dev/md3",
         {pvs, "/sbin/lvremove -f /dev/data/lv", "/sbin/pvremove -f /dev/md3"},
         {}},
    };
    // The cases run one after the other on the same groups, so what the checks after the loop see
    // is the outcome of all three.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Pauses add up over calls, so they are cleared for each case.
        Pauses().clear();
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTLvmRmLvPath(c.device), 0); });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Pauses(), c.pauses);
    }
    // The snapshot's mount point is removed along with the mount, while /volume10 is still there.
    EXPECT_FALSE(kest::test::Exists("/volume1s"));
    EXPECT_TRUE(kest::test::Exists("/volume10"));
    lvmsim::State state = lvmsim::Load();
    EXPECT_EQ(FindGroup(state, "vg1"), nullptr);
    // The volume is gone and its 1024M are free, but the group itself stays, as its name is not of
    // the vg and number kind.
    EXPECT_EQ(Volumes("data"), " free 1024M");
    // The group that is no pool's keeps its physical volume.
    EXPECT_EQ(Orphans(), "/dev/md4");
    EXPECT_EQ(KESTLvmRmLvPath(nullptr), -1);
}

}  // namespace
