// The high-availability and snapshot-origin rows over the simulated md2, the
// stub high-availability library and the dmsetup stand-in: each row's
// operations, the can-do rule of the real table, and a space's layers from
// the first to the last.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "kest_ha.h"
#include "kest_vspace.h"
#include "plat_block_sim.h"
#include "qlib_err.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/ha_library.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_dmsetup.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

namespace {

using kest::test::DmsetupDevices;
using kest::test::DmsetupTables;
using kest::test::Exists;
using kest::test::SpaceRecord;
using kest::test::StandInCallsDuring;
using kest::test::WriteFile;
using Calls = std::vector<std::string>;
using Nodes = std::map<std::string, std::string>;

// The simulated devices are plain files, so the file size is the device size; a real block device
// would report 0 here. A file of 1 MiB gives 1048576 / 512 = 2048 sectors. A path that does not
// exist gives 0.
uint64_t Sectors(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) / 512 : 0;
}

// md2 (a raid1 of sda5 and sdb5) under /volume1, high availability running
// with the stub library, the snapshot origin offered and switched on.
class LayersOnMd2 : public kest::test::LayerFileTest {
protected:
    // The base set-up comes first, as the files and the array are laid on what it prepares. A test
    // may then switch a single condition off, since here all of them hold.
    void SetUp() override
    {
        LayerFileTest::SetUp();
        storage_.AddArray(kest::test::InSyncArray(2, 1, {"sda5", "sdb5"}));
        uuid_ = kest::test::StorageFixture::DefaultUuid(2);
        // The status file keys a space's line by the UUID of its array, so the record must carry
        // the UUID of the simulated md2, or the lines built by Line() would not match.
        snprintf(space_.p->pRaidList->pInfo->szUUID, sizeof space_.p->pRaidList->pInfo->szUUID,
                 "%s", uuid_.c_str());
        kest::test::InstallHaLibrary();
        WriteFile(KEST_HA_RUNNING_MARKER, "");
        // The support line is added to the defaults already there, so the model's other settings
        // stay in force.
        std::string defaults = kest::test::ReadFile("/etc.defaults/kestinfo.conf");
        WriteFile("/etc.defaults/kestinfo.conf", defaults + "supportsnapshot=\"yes\"\n");
        kest::test::WriteSettings("/etc/kestinfo.conf", {{"enable_snapshot_origin", "yes"}});
    }

    // The find gives null for a type without a row and the result is dereferenced at once, so this
    // is only for the three types that have one.
    const VSPACE_LAYER_IMPL &Row(int type) { return *VSpaceOpFind(type); }
    // One whole line of the status file as it is expected: the array's UUID, then the layers in
    // quotes, then the newline.
    std::string Line(const std::string &entry) { return uuid_ + "=\"" + entry + "\"\n"; }

    kest::test::StorageFixture storage_;
    SpaceRecord space_{"/dev/md2", "/volume1"};
    std::string uuid_;
};

// ---- The snapshot-origin row ----

using OriginRow = LayersOnMd2;

// The origin's name comes from the volume's number, /volume1 giving vol1-origin, and its table
// maps the full length of the device below from sector 0. A success is recorded in the space,
// which the later operations rely on.
TEST_F(OriginRow, CreateLaysTheOriginOverTheDeviceBelowAndRecordsIt)
{
    char out[128] = "";
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    Calls calls = StandInCallsDuring(
        [&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), 0); });
    EXPECT_EQ(calls, (Calls{"/sbin/dmsetup create vol1-origin"}));
    const std::string sectors = std::to_string(Sectors("/dev/md2"));
    EXPECT_EQ(DmsetupTables(),
              (Calls{"create vol1-origin: 0 " + sectors + " snapshot-origin /dev/md2"}));
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "/dev/mapper/vol1-origin");
    EXPECT_EQ(Sectors("/dev/mapper/vol1-origin"), Sectors("/dev/md2"));

    // With the origin recorded, nothing runs.
    out[0] = '\0';
    // Load goes by the space's record: once that names an origin, it is handed back and dmsetup is
    // not called. Without this a second load would try to create a name that is already taken.
    calls = StandInCallsDuring(
        [&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).load(&args, out, sizeof out), 0); });
    EXPECT_TRUE(calls.empty());
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
}

// When the 64-bit size query answers 0, the length has to come from the query in sectors. A table
// with length 0 would map nothing, so the expected table is the same as for a device that answers
// both.
TEST_F(OriginRow, ADeviceWhoseSixtyFourBitSizeIsZeroIsMeasuredInSectors)
{
    ASSERT_EQ(kest::blocksim::MarkSize64Zero("/dev/md2"), 0);
    char out[128] = "";
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    ASSERT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), 0);
    EXPECT_EQ(DmsetupTables(),
              (Calls{"create vol1-origin: 0 " + std::to_string(Sectors("/dev/md2")) +
                     " snapshot-origin /dev/md2"}));
}

// The origin's name needs a volume number of 1 or more. /volume0 fails on the number, /volume-2 on
// its sign, and the other two are not numbered volumes, so create returns -1 before dmsetup is
// run.
TEST_F(OriginRow, OnlyAVolumeNumberedFromOneHasAnOrigin)
{
    for (const char *path : {"/volume0", "iscsi_2_ref", "/volumeUSB1/usbshare1-1", "/volume-2"}) {
        SCOPED_TRACE(path);
        SpaceRecord space("/dev/md2", path);
        char out[128] = "untouched";
        VSPACE_OP_ARGS args{"/dev/md2", space.p, {nullptr}};
        Calls calls = StandInCallsDuring([&] {
            EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), -1);
            // Nothing recorded, nothing to remove...
            EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).remove(&args), 0);
            // ...but a recorded origin cannot be named, so it stays.
            snprintf(space.p->szSnapshotOrgDev, sizeof space.p->szSnapshotOrgDev,
                     "/dev/mapper/vol0-origin");
            // With a record there is something to take down, but no name can be worked out for
            // this path. The remove fails and keeps the record rather than forgetting a device
            // that may still exist.
            EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).remove(&args), -1);
        });
        EXPECT_TRUE(calls.empty());
        EXPECT_STREQ(out, "untouched");
        EXPECT_STREQ(space.p->szSnapshotOrgDev, "/dev/mapper/vol0-origin");
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement.cpp:%d Failed to create "
                                       "snapshot-origin of /dev/md2 is failed"));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "space_snapshot_origin.cpp:%d Deleting "
                                       "snapshot-origin of /dev/md2 fail\n"));
}

// The recorded device must agree with the name worked out from the path. For /volume1 a record of
// vol2-origin is refused without a command, so another volume's origin is not taken down.
TEST_F(OriginRow, RemoveTakesDownOnlyTheVolumesOwnOrigin)
{
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    char out[128] = "";
    ASSERT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), 0);
    snprintf(space_.p->szSnapshotOrgDev, sizeof space_.p->szSnapshotOrgDev,
             "/dev/mapper/vol2-origin");
    Calls calls =
        StandInCallsDuring([&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).unload(&args), -1); });
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(DmsetupDevices(), (Calls{"vol1-origin"}));

    snprintf(space_.p->szSnapshotOrgDev, sizeof space_.p->szSnapshotOrgDev,
             "/dev/mapper/vol1-origin");
    // With the record matching again, the remove runs one command and then empties the record, so
    // a further load would not hand back a device that is gone.
    calls = StandInCallsDuring([&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).remove(&args), 0); });
    EXPECT_EQ(calls, (Calls{"/sbin/dmsetup remove vol1-origin"}));
    EXPECT_TRUE(DmsetupDevices().empty());
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "");
}

// The record follows what dmsetup really did: after a failed create it stays empty, and after a
// failed remove it still names the origin, so the remove can be tried again.
TEST_F(OriginRow, AFailedCommandLeavesTheRecordAsItWas)
{
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    char out[128] = "";
    kest::test::FailDmsetupCall(1);
    EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "");
    EXPECT_TRUE(DmsetupDevices().empty());
    const std::string sectors = std::to_string(Sectors("/dev/md2"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_snapshot_origin.cpp:%d Creating snapshot-origin of [echo 0 " + sectors +
                     " snapshot-origin /dev/md2 | dmsetup create vol1-origin 2>&1 > /dev/null] is "
                     "failed\n"));

    // The planned failure is spent by the create above, so this one succeeds. The next failure is
    // counted afresh from the point where it is set.
    ASSERT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), 0);
    kest::test::FailDmsetupCall(1);
    EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).remove(&args), -1);
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "/dev/mapper/vol1-origin");
    EXPECT_EQ(DmsetupDevices(), (Calls{"vol1-origin"}));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement.cpp:%d failed to remove "
                                       "snapshot-origin /dev/md2"));

    // A device that would not make one word of the table is refused.
    SpaceRecord other("/dev/md3", "/volume3");
    // The device name becomes part of a table line that is echoed into dmsetup. With blanks in it,
    // one name would turn into several fields and change the table, so it is refused before a
    // command runs.
    VSPACE_OP_ARGS odd{"/dev/md2 0 9 linear /dev/sda", other.p, {nullptr}};
    Calls calls = StandInCallsDuring(
        [&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&odd, out, sizeof out), -1); });
    EXPECT_TRUE(calls.empty());
}

// A mapped device keeps its old length until a new table is loaded and made live, which takes
// reload, suspend and resume in that order. Each step is run only when the one before it
// succeeded.
TEST_F(OriginRow, AResizeReloadsSuspendsAndResumesStoppingAtAFailure)
{
    VSPACE_DEV_ARGS grow{space_.p, "/dev/md2"};
    // Without an origin there is nothing to resize.
    Calls calls =
        StandInCallsDuring([&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).resize(&grow), 0); });
    EXPECT_TRUE(calls.empty());

    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    char out[128] = "";
    ASSERT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).create(&args, out, sizeof out), 0);
    // The device below is doubled: 2048 sectors would become 2048 * 512 * 2 = 2097152 bytes, that
    // is 4096 sectors. The length is read again afterwards, as the new table must carry the new
    // one.
    ASSERT_EQ(truncate("/dev/md2", static_cast<off_t>(Sectors("/dev/md2") * 512 * 2)), 0);
    const std::string sectors = std::to_string(Sectors("/dev/md2"));
    const Calls all{"/sbin/dmsetup reload vol1-origin", "/sbin/dmsetup suspend vol1-origin",
                    "/sbin/dmsetup resume vol1-origin"};
    const char *shells[] = {
        ("echo 0 %s snapshot-origin /dev/md2 | dmsetup reload vol1-origin 2>&1 > "
         "/dev/null"),
        "dmsetup suspend vol1-origin  2>&1 > /dev/null",
        "dmsetup resume vol1-origin  2>&1 > /dev/null"};
    // The failing call is itself recorded, so failing = 2 expects the first two entries, reload
    // and suspend, and no resume.
    for (unsigned failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        kest::test::FailDmsetupCall(failing);
        calls =
            StandInCallsDuring([&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).resize(&grow), -1); });
        EXPECT_EQ(calls, Calls(all.begin(), all.begin() + failing));
        std::string shell = shells[failing - 1];
        // Only the reload's text has a place for the length; for suspend and resume nothing is
        // found and the text is used as it stands.
        size_t at = shell.find("%s");
        if (at != std::string::npos) {
            shell.replace(at, 2, sectors);
        }
        EXPECT_TRUE(kest::test::SyslogLike(
            LOG_ERR, "space_snapshot_origin.cpp:%d  in executing: " + shell + "\n"));
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement.cpp:%d failed to update "
                                       "size on /dev/md2"));
    // After the three failures the same call is made without one. It runs the full sequence again
    // from the reload, so a resize cut short can simply be repeated.
    calls = StandInCallsDuring([&] { EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).resize(&grow), 0); });
    EXPECT_EQ(calls, all);
    EXPECT_EQ(DmsetupTables().back(),
              "reload vol1-origin: 0 " + sectors + " snapshot-origin /dev/md2");
    EXPECT_EQ(Sectors("/dev/mapper/vol1-origin"), Sectors("/dev/md2"));
}

// The clearing goes by the name pattern of origins, so the volume-group device stays. It is tied
// to the init argument and to a marker file: with 3 nothing happens, with 1 the origins go and the
// marker is written.
TEST_F(OriginRow, TheModuleInitClearsOldOriginsOncePerBoot)
{
    WriteFile("/dev/mapper/vol1-origin", "");
    WriteFile("/dev/mapper/vol3-origin", "");
    WriteFile("/dev/mapper/vg1-volume_1", "");
    const VSPACE_LAYER_IMPL &row = Row(VSPACE_TYPE_SNAPSHOT_ORG);
    EXPECT_EQ(row.init(3), 0);
    EXPECT_TRUE(Exists("/dev/mapper/vol1-origin"));
    EXPECT_EQ(row.init(1), 0);
    EXPECT_FALSE(Exists("/dev/mapper/vol1-origin"));
    EXPECT_FALSE(Exists("/dev/mapper/vol3-origin"));
    EXPECT_TRUE(Exists("/dev/mapper/vg1-volume_1"));
    EXPECT_TRUE(Exists("/tmp/snap-origin-module-init"));
    WriteFile("/dev/mapper/vol1-origin", "");
    // The marker is in place now, so an origin created since then is not taken for an old one and
    // stays.
    EXPECT_EQ(row.init(2), 0);
    EXPECT_TRUE(Exists("/dev/mapper/vol1-origin"));
}

// The marker means "already cleared" only when it is root's own file. Anything else at that name
// must neither count as the marker nor block it: it is renamed, the clearing runs and a proper
// marker is written.
TEST_F(OriginRow, AMarkerRootDidNotLayDoesNotStopTheClearing)
{
    // The plant functions below capture nothing, so that they fit a plain function pointer; they
    // can still use this name because it is a constant.
    constexpr const char *kMarker = "/tmp/snap-origin-module-init";
    constexpr const char *kPutAside =
        "\\[/tmp/snap-origin-module-init\\] is not root's own file .*: put aside as "
        "\\[/tmp/snap-origin-module-init\\.";
    const struct {
        const char *what;
        void (*plant)();
    } cases[] = {
        {"another user's file",
         [] {
             WriteFile(kMarker, "");
             ASSERT_EQ(chown(kMarker, 65534, 65534), 0);
         }},
        {"a link", [] { ASSERT_EQ(symlink("/tmp/elsewhere", kMarker), 0); }},
        {"a folder", [] { ASSERT_EQ(mkdir(kMarker, 0777), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves a valid marker behind, which would keep this init from clearing
        // anything.
        kest::test::ClearName(kMarker);
        WriteFile("/dev/mapper/vol1-origin", "");
        c.plant();
        // The log is kept across the cases, so only the lines from this count on are searched; an
        // earlier case's message would otherwise satisfy the check.
        size_t logged = kest::test::SyslogTexts().size();
        EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).init(1), 0);
        EXPECT_FALSE(Exists("/dev/mapper/vol1-origin"));
        // What stood there went aside, to a name of its own, and root's own
        // marker took the name.
        std::vector<std::string> after = kest::test::SyslogTexts();
        bool putAside = false;
        for (size_t i = logged; i < after.size(); ++i) {
            putAside = putAside || kest::test::PartMatch(after[i], kPutAside);
        }
        EXPECT_TRUE(putAside);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kMarker));
        EXPECT_EQ(kest::test::RootLeftovers(kMarker), std::vector<std::string>{});
        // The planted link points here. If the marker had been written through the link, this file
        // would have been created.
        EXPECT_FALSE(Exists("/tmp/elsewhere"));
        // Root's own marker then stands for the rest of the boot.
        WriteFile("/dev/mapper/vol1-origin", "");
        EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).init(1), 0);
        EXPECT_TRUE(Exists("/dev/mapper/vol1-origin"));
    }
}

// Both settings must say yes, in upper or lower case, and a setting that is absent counts as no.
// Hence "YES" with "Yes" gives 1, while "yes" with no second setting gives 0.
TEST_F(OriginRow, IsOfferedWhenTheModelHasItAndItIsSwitchedOn)
{
    struct Case {
        const char *supported;
        const char *enabled;
        int answer;
    } cases[] = {{"yes", "yes", 1}, {"YES", "Yes", 1},   {"yes", "no", 0},
                 {"no", "yes", 0},  {"yes", nullptr, 0}, {nullptr, "yes", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.supported ? c.supported : "-") + " " +
                     (c.enabled ? c.enabled : "-"));
        // For a null the file is written without the key, which is a different case from the key
        // being set to "no".
        kest::test::WriteSettings(
            "/etc.defaults/kestinfo.conf",
            c.supported
                ? std::vector<std::pair<std::string, std::string>>{{"supportsnapshot", c.supported}}
                : std::vector<std::pair<std::string, std::string>>{});
        kest::test::WriteSettings(
            "/etc/kestinfo.conf",
            c.enabled ? std::vector<std::pair<std::string, std::string>>{{"enable_snapshot_origin",
                                                                          c.enabled}}
                      : std::vector<std::pair<std::string, std::string>>{});
        EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).supported(), c.answer);
    }
    int alive = 0;
    // The origin row needs no arguments to answer this: it reports itself alive even for a null.
    EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).alive(nullptr, &alive), 0);
    EXPECT_EQ(alive, 1);
}

// A row is asked whether it fits the kind of space: the origin goes on volumes only, high
// availability on volumes and LUNs, and neither on a pool. A null query gives 0, the same as a
// kind that does not fit.
TEST_F(OriginRow, TheRowsSuitTheirSpaceTypes)
{
    struct Case {
        int type;
        int spaceType;
        int answer;
    } cases[] = {
        {VSPACE_TYPE_SNAPSHOT_ORG, SPACE_TYPE_VOLUME, 1},
        {VSPACE_TYPE_SNAPSHOT_ORG, SPACE_TYPE_ISCSI, 0},
        {VSPACE_TYPE_SNAPSHOT_ORG, SPACE_TYPE_POOL, 0},
        {VSPACE_TYPE_HA, SPACE_TYPE_VOLUME, 1},
        {VSPACE_TYPE_HA, SPACE_TYPE_ISCSI, 1},
        {VSPACE_TYPE_HA, SPACE_TYPE_POOL, 0},
        {VSPACE_TYPE_HA, SPACE_TYPE_SSD_CACHE, 0},
    };
    for (const Case &c : cases) {
        VSPACE_SUPPORT_QUERY query{c.spaceType, nullptr, VSPACE_ACTION_CREATE, 1};
        EXPECT_EQ(Row(c.type).appliesTo(&query), c.answer) << c.type << " on " << c.spaceType;
    }
    EXPECT_EQ(Row(VSPACE_TYPE_SNAPSHOT_ORG).appliesTo(nullptr), 0);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).appliesTo(nullptr), 0);
    // The cache is offered by the model's switch alone.
    EXPECT_EQ(Row(VSPACE_TYPE_FCACHE).supported(), 0);
    std::string defaults = kest::test::ReadFile("/etc.defaults/kestinfo.conf");
    WriteFile("/etc.defaults/kestinfo.conf", defaults + "support_ssd_cache=\"yes\"\n");
    EXPECT_EQ(Row(VSPACE_TYPE_FCACHE).supported(), 1);
}

// ---- The high-availability row ----

using HaRow = LayersOnMd2;

// The library is told of the space's own device, /dev/md2, also on removal, although the arguments
// then name the layer's /dev/drbd2. Load does not build anything: it asks the library for the
// name, so it depends on the device having been created.
TEST_F(HaRow, CreateBuildsTheSpacesDrbdDeviceAndLoadOnlyNamesIt)
{
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    char out[128] = "";
    ASSERT_EQ(Row(VSPACE_TYPE_HA).create(&args, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/drbd2");
    EXPECT_EQ(kest::test::HaLibraryDrbdNodes(), (Nodes{{"/dev/md2", "/dev/drbd2"}}));
    char loaded[128] = "";
    ASSERT_EQ(Row(VSPACE_TYPE_HA).load(&args, loaded, sizeof loaded), 0);
    EXPECT_STREQ(loaded, "/dev/drbd2");
    VSPACE_DEV_ARGS grow{space_.p, "/dev/md2"};
    EXPECT_EQ(Row(VSPACE_TYPE_HA).resize(&grow), 0);
    // Unloading leaves the device alone.
    VSPACE_OP_ARGS layer{"/dev/drbd2", space_.p, {nullptr}};
    EXPECT_EQ(Row(VSPACE_TYPE_HA).unload(&layer), 0);
    EXPECT_TRUE(Exists("/dev/drbd2"));
    EXPECT_EQ(Row(VSPACE_TYPE_HA).remove(&layer), 0);
    EXPECT_FALSE(Exists("/dev/drbd2"));
    std::vector<std::string> events;
    for (const std::string &event : kest::test::HaLibraryEvents()) {
        // With position 0, rfind matches only at the start, so this keeps the events that begin
        // with KEST and drops the others the stub records.
        if (event.rfind("KEST", 0) == 0) {
            events.push_back(event);
        }
    }
    // Five calls for the steps above: create makes the device and asks its name, load asks the
    // name again, then come the resize and the delete. The unload leaves no event, which shows
    // that it did not reach the library.
    EXPECT_EQ(events,
              (Calls{"KESTHASpaceCreate /dev/md2 /dev/md2", "KESTDrbdNameGet /dev/md2 128",
                     "KESTDrbdNameGet /dev/md2 128", "KESTHASpaceExpandResize /dev/md2 /dev/md2",
                     "KESTHASpaceDelete /dev/md2"}));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_DEBUG, "virtual_space_implement.cpp:%d HA_UnLoad."));
}

// The markers are exchanged, so the system counts as one where high availability is not running.
// Supported then gives 0, and an operation called all the same returns -1 with its own log line
// rather than pretending to succeed.
TEST_F(HaRow, WithoutTheLibraryEveryCallFails)
{
    unlink(KEST_HA_RUNNING_MARKER);
    WriteFile(KEST_HA_NOT_RUNNING_MARKER, "");
    VSPACE_OP_ARGS args{"/dev/md2", space_.p, {nullptr}};
    VSPACE_DEV_ARGS grow{space_.p, "/dev/md2"};
    char out[128] = "";
    EXPECT_EQ(Row(VSPACE_TYPE_HA).supported(), 0);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).create(&args, out, sizeof out), -1);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).load(&args, out, sizeof out), -1);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).remove(&args), -1);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).resize(&grow), -1);
    for (const char *line :
         {"failed to create drbd /dev/md2", "failed to get drbd dev name for /dev/md2",
          "failed to remove drbd /dev/md2", "failed to update size on /dev/md2"}) {
        EXPECT_TRUE(
            kest::test::SyslogLike(LOG_ERR, std::string("virtual_space_implement.cpp:%d ") + line))
            << line;
    }
    // Here the place for the answer is null, which also gives -1.
    EXPECT_EQ(Row(VSPACE_TYPE_HA).alive(&grow, nullptr), -1);
    EXPECT_EQ(Row(VSPACE_TYPE_HA).create(nullptr, out, sizeof out), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// ---- The can-do rule of the real table ----

struct Answer {
    int result;
    int flag;
    int error;  // 0: none of the rule's own
};

using CanDo = LayersOnMd2;

// The index in both tables is the action's number, so the order of the entries matters and a new
// action needs an entry in each. Number 13 is past the last action: it is refused as a bad
// parameter and the flag is not written.
TEST_F(CanDo, TheRuleTableWithTheLayerAbsentAndPresent)
{
    // The rule writes 0 or 1, so 9 shows that the flag was not written at all.
    constexpr int kUntouched = 9;
    const Answer absent[14] = {
        {1, 1, 0}, {1, 0, 0},
        {1, 1, 0}, {1, 0, 0},
        {0, 1, 0}, {1, 1, 0},
        {1, 0, 0}, {1, 1, 0},
        {1, 1, 0}, {1, 0, 0},
        {1, 0, 0}, {1, 0, 0},
        {1, 0, 0}, {0, kUntouched, QLIB_ERR_BAD_PARAMETER},
    };
    const Answer present[14] = {
        {0, 0, QLIB_ERR_ACTION_NOT_ALLOWED},
        {1, 1, 0},
        {0, 0, QLIB_ERR_ACTION_NOT_ALLOWED},
        {1, 1, 0},
        {1, 1, 0},
        {0, 0, QLIB_ERR_ACTION_NOT_ALLOWED},
        {1, 1, 0},
        {0, 0, QLIB_ERR_ACTION_NOT_ALLOWED},
        {0, 0, QLIB_ERR_ACTION_NOT_ALLOWED},
        {1, 1, 0},
        {1, 1, 0},
        // The cache beside the origin cannot be resized.
        {1, 1, 0},
        {1, 0, 0},
        {0, kUntouched, QLIB_ERR_BAD_PARAMETER},
    };
    // Absent has to come first: the status line written for the second round stays, and nothing
    // removes it again.
    for (bool layered : {false, true}) {
        if (layered) {
            WriteStatus(
                Line("SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                     "FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1"));
        }
        for (int action = 0; action < 14; ++action) {
            SCOPED_TRACE(std::string(layered ? "present" : "absent") + " action " +
                         std::to_string(action));
            const Answer &want = (layered ? present : absent)[action];
            // The code is cleared before each call, or a refusal in an earlier round would still
            // be read here as this action's error.
            QLIBCErrSetCode(QLIB_ERR_NONE);
            int flag = kUntouched;
            EXPECT_EQ(KESTVirtualSpaceCanDo(space_.p, action, VSPACE_TYPE_SNAPSHOT_ORG, &flag),
                      want.result);
            EXPECT_EQ(flag, want.flag);
            // The lookups under the rule leave their own codes.
            if (want.error != 0) {
                EXPECT_EQ(QLIBCErrGet(), want.error);
            } else {
                EXPECT_NE(QLIBCErrGet(), QLIB_ERR_ACTION_NOT_ALLOWED);
            }
        }
    }
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "virtual_space_can_do.cpp:%d bad action (13) [/dev/md2]"));
}

// These checks come before the rule table. Each gives result 0 with a code of its own, and the
// flag keeps its 9, so a caller can tell "this layer cannot be here" from a refusal by the rule.
TEST_F(CanDo, ALayerTheSystemOrTheSpaceCannotHaveIsRefused)
{
    struct Case {
        const char *what;
        int type;
        int spaceType;
        bool enabled;
        int error;
    } cases[] = {
        {"no row", 8, SPACE_TYPE_VOLUME, true, QLIB_ERR_UNKNOWN_TYPE},
        {"switched off", VSPACE_TYPE_SNAPSHOT_ORG, SPACE_TYPE_VOLUME, false,
         QLIB_ERR_INDEX_DAEMON_DOWN},
        {"on a LUN", VSPACE_TYPE_SNAPSHOT_ORG, SPACE_TYPE_ISCSI, true, QLIB_ERR_ACCESS_DENIED},
        {"on a pool", VSPACE_TYPE_HA, SPACE_TYPE_POOL, true, QLIB_ERR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::WriteSettings("/etc/kestinfo.conf",
                                  {{"enable_snapshot_origin", c.enabled ? "yes" : "no"}});
        SpaceRecord space("/dev/md2", "/volume1", c.spaceType);
        int flag = 9;
        EXPECT_EQ(KESTVirtualSpaceCanDo(space.p, VSPACE_ACTION_CREATE, c.type, &flag), 0);
        EXPECT_EQ(QLIBCErrGet(), c.error);
        EXPECT_EQ(flag, 9);
    }
    // Types 0 and 7 ask no row.
    for (int type : {0, VSPACE_TYPE_ALL}) {
        int flag = 9;
        EXPECT_EQ(KESTVirtualSpaceCanDo(space_.p, VSPACE_ACTION_CREATE, type, &flag), 1) << type;
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(KESTVirtualSpaceCanDo(nullptr, VSPACE_ACTION_CREATE, VSPACE_TYPE_HA, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// ---- A space's layers from the first to the last ----

// The steps, in order; each starts where the one before left the space.
enum Step { kAddHa, kAddOrigin, kRemoveHa, kRemoveAll };

class LayersOfAVolume : public LayersOnMd2 {
protected:
    // The caller's buffer must hold at least 128 bytes, the size passed on in each call. On
    // success it receives the device that is now the top of the stack.
    int Run(Step step, char *top)
    {
        switch (step) {
        case kAddHa:
            return KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_HA, nullptr, top, 128);
        case kAddOrigin:
            return KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, top, 128);
        case kRemoveHa:
            return KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_HA, top, 128);
        case kRemoveAll:
            return KESTVirtualSpaceDeleteAll(space_.p, top, 128);
        }
        return -1;
    }
    // Runs the steps before the given one but not that step itself: for kRemoveHa it adds HA and
    // the origin. For kAddHa the loop does not run and the space stays bare.
    void RunUpTo(Step step)
    {
        for (int done = kAddHa; done < step; ++done) {
            char top[128] = "";
            ASSERT_EQ(Run(static_cast<Step>(done), top), 0) << done;
        }
    }

    // The three places where a layer leaves a trace: the status file, the mapped devices and the
    // library's nodes. Comparing them together shows a step that undid one but forgot another.
    struct State {
        std::string status;
        std::vector<std::string> mapped;
        Nodes drbd;
        bool operator==(const State &o) const
        {
            return status == o.status && mapped == o.mapped && drbd == o.drbd;
        }
    };
    State Now() { return {Status(), DmsetupDevices(), kest::test::HaLibraryDrbdNodes()}; }
};

// One space goes through the four steps, and after each one the status line, the devices and the
// reported top have to agree. The steps are asserted, because each needs the state the last one
// left.
TEST_F(LayersOfAVolume, HaThenTheOriginOverItThenHaTakenOutThenEverything)
{
    char top[128] = "";
    ASSERT_EQ(Run(kAddHa, top), 0);
    EXPECT_STREQ(top, "/dev/drbd2");
    EXPECT_EQ(Status(), Line("SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1"));
    EXPECT_STREQ(space_.p->szTopLayerDev, "/dev/drbd2");

    Calls calls = StandInCallsDuring([&] { ASSERT_EQ(Run(kAddOrigin, top), 0); });
    EXPECT_EQ(calls, (Calls{"/sbin/dmsetup create vol1-origin"}));
    // The origin is laid over /dev/drbd2, the top at that moment, so the length is taken from
    // there and not from md2.
    const std::string sectors = std::to_string(Sectors("/dev/drbd2"));
    EXPECT_EQ(DmsetupTables().back(),
              "create vol1-origin: 0 " + sectors + " snapshot-origin /dev/drbd2");
    EXPECT_EQ(Status(), Line("SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                             "REFERENCE:/volume1"));
    EXPECT_STREQ(top, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space_.p->szTopLayerDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "/dev/mapper/vol1-origin");

    // HA lies under the origin, so it cannot be pulled out directly. The origin is removed, the HA
    // device deleted and the origin created again on /dev/md2; that is why two dmsetup calls are
    // expected for taking out a layer that does not use dmsetup.
    calls = StandInCallsDuring([&] { ASSERT_EQ(Run(kRemoveHa, top), 0); });
    EXPECT_EQ(calls,
              (Calls{"/sbin/dmsetup remove vol1-origin", "/sbin/dmsetup create vol1-origin"}));
    EXPECT_EQ(DmsetupTables().back(), "create vol1-origin: 0 " +
                                          std::to_string(Sectors("/dev/md2")) +
                                          " snapshot-origin /dev/md2");
    EXPECT_EQ(Status(),
              Line("SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1"));
    EXPECT_STREQ(top, "/dev/mapper/vol1-origin");
    EXPECT_TRUE(kest::test::HaLibraryDrbdNodes().empty());
    EXPECT_FALSE(Exists("/dev/drbd2"));

    calls = StandInCallsDuring([&] { ASSERT_EQ(Run(kRemoveAll, top), 0); });
    EXPECT_EQ(calls, (Calls{"/sbin/dmsetup remove vol1-origin"}));
    EXPECT_STREQ(top, "/dev/md2");
    // With no layer left the space's whole line goes, not just the layer entries, and the archive
    // copy is emptied with it.
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(kest::test::ReadFile(kest::test::kArchiveFile), "");
    EXPECT_TRUE(DmsetupDevices().empty());

    std::vector<std::string> events;
    for (const std::string &event : kest::test::HaLibraryEvents()) {
        if (event.rfind("KEST", 0) == 0) {
            events.push_back(event);
        }
    }
    // The library sees one create and one delete. The last step adds nothing, since HA was already
    // gone by then.
    EXPECT_EQ(events, (Calls{"KESTHASpaceCreate /dev/md2 /dev/md2", "KESTDrbdNameGet /dev/md2 128",
                             "KESTHASpaceDelete /dev/md2"}));
}

// One failing call within one step. Either a dmsetup call fails, counted from the start of that
// step, or a library function answers -1.
struct Failure {
    const char *what;
    Step step;
    unsigned dmsetupCall;    // 0: none
    const char *haFunction;  // answering -1, or null
    int result;
    // False for the case where the step goes through but a layer could not be brought back, so the
    // devices differ from before.
    bool stateKept;  // the line and the devices as before
};

// GoogleTest finds this by the type's namespace and uses it to print the parameter; without it a
// failed test would show the raw bytes of the struct.
void PrintTo(const Failure &f, std::ostream *out)
{
    *out << f.what;
}

class LayerStepFailure : public LayersOfAVolume, public ::testing::WithParamInterface<Failure> {};

TEST_P(LayerStepFailure, FailsWithTheOperationCodeAndKeepsWhatWasThere)
{
    const Failure &f = GetParam();
    // The earlier steps run before any failure is planted, so that they succeed and the count of
    // dmsetup calls begins with the step under test.
    RunUpTo(f.step);
    if (f.haFunction != nullptr) {
        kest::test::HaLibrary library;
        library.results[f.haFunction] = -1;
        kest::test::InstallHaLibrary(library);
    }
    if (f.dmsetupCall != 0) {
        kest::test::FailDmsetupCall(f.dmsetupCall);
    }
    // Taken after the library has been installed again, so the comparison covers just what the
    // step itself changes.
    const State before = Now();
    QLIBCErrSetCode(QLIB_ERR_NONE);
    char top[128] = "";
    EXPECT_EQ(Run(f.step, top), f.result);
    if (f.result != 0) {
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    }
    // Kept does not mean that nothing ran. When HA's delete fails, the origin above it has already
    // been unloaded, so it must have been mapped again for the state to be equal.
    if (f.stateKept) {
        EXPECT_TRUE(Now() == before) << Now().status;
    } else {
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                           "virtual_space_delete.cpp:%d failed to reload "
                                           "layer for [4] on device [/dev/md2] of space "
                                           "[/dev/md2]"));
        // The origin was unloaded and HA deleted, and then the origin's second creation failed.
        // The step still returns 0, and the status line keeps naming the origin though no device
        // is mapped.
        EXPECT_EQ(Status(),
                  Line("SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1"));
        EXPECT_TRUE(DmsetupDevices().empty());
    }
}

// For kRemoveHa, dmsetup call 1 is the origin's removal and call 2 its creation over /dev/md2.
// Failing the first stops the step with nothing changed; failing the second comes after HA is
// gone, hence result 0 and a state not kept. The names end up in the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EachCall, LayerStepFailure,
    ::testing::Values(Failure{"HaCreate", kAddHa, 0, "KESTHASpaceCreate", -1, true},
                      Failure{"OriginCreate", kAddOrigin, 1, nullptr, -1, true},
                      Failure{"OriginUnload", kRemoveHa, 1, nullptr, -1, true},
                      Failure{"HaDelete", kRemoveHa, 0, "KESTHASpaceDelete", -1, true},
                      Failure{"OriginReload", kRemoveHa, 2, nullptr, 0, false},
                      Failure{"OriginRemove", kRemoveAll, 1, nullptr, -1, true}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.what); });

}  // namespace
