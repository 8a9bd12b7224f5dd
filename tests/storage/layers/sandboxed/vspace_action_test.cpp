// The layer actions over a table of recording rows: what is taken down,
// made, written and brought back, and what is left after a failure.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "storage/sandboxed/vspace_recording_rows.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::Knobs;
using kest::test::SpaceRecord;
using Calls = std::vector<std::string>;

// Layers stand between SPACE and REFERENCE from the lowest to the highest, so a layer put under
// the cache must show up to the left of FCACHE. U2 is the key that space_ is written under.
const char *const kCacheLine =
    "U2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n";
// A line of another space. Tests put it beside the U2 line to show that rewriting or dropping one
// line leaves its neighbours as they were, byte for byte.
const char *const kOtherLine = "U3=\"SPACE:/dev/md3,HA:/dev/drbd3,REFERENCE:/volume3\"\n";

// Each test sets up a status line and the rows' answers, runs one action on space_, then compares
// the recorded calls, the returned top device and the status text.
class LayerActions : public kest::test::LayerFileTest {
protected:
    void SetUp() override
    {
        LayerFileTest::SetUp();
        // Knobs() is shared by all tests, so answers and calls left by an earlier test would leak
        // into the next one without this reset.
        Knobs() = {};
    }
    kest::test::RecordingRows rows_;
    SpaceRecord space_{"/dev/md2", "/volume1"};
};

TEST_F(LayerActions, AnOriginUnderACacheIsMadeWithTheCacheDownAndTheCacheGoesBackOnIt)
{
    WriteStatus(std::string(kOtherLine) + kCacheLine);
    // Both settings are needed for a configuration to be found: the row gives a list, and the
    // search in it hits. That is why the cache is loaded with FCACHE-config below, while the
    // origin, which has neither, is made with none.
    Knobs().lists = {"FCACHE"};
    Knobs().found = {"FCACHE"};
    char top[128] = "";
    ASSERT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, top, sizeof top),
              0);
    // The rows name a device after the one it was built on, so the nesting proves the order: the
    // origin sits on /dev/md2 and the cache was loaded on the origin, not on the bare device.
    EXPECT_STREQ(top, "FCACHE(SNAPSHOT_ORG(/dev/md2))");
    Calls calls;
    // Only the calls that change devices are kept. The list, search and free calls in between are
    // left out, so this test pins just the order of taking down, making and bringing back.
    for (const std::string &call : Knobs().calls) {
        if (call.rfind("create", 0) == 0 || call.rfind("load", 0) == 0 ||
            call.rfind("unload", 0) == 0) {
            calls.push_back(call);
        }
    }
    EXPECT_EQ(calls, (Calls{"unload FCACHE /dev/mapper/cachedev_0",
                            "create SNAPSHOT_ORG on /dev/md2 config=none",
                            "load FCACHE on SNAPSHOT_ORG(/dev/md2) config=FCACHE-config"}));
    // The origin goes in before FCACHE, and the cache keeps its old device text although the
    // reload returned a different name.
    EXPECT_EQ(Status(), std::string(kOtherLine) +
                            "U2=\"SPACE:/dev/md2,SNAPSHOT_ORG:SNAPSHOT_ORG(/dev/md2),"
                            "FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    // The record's fields come from the line: the cache stays the top.
    EXPECT_STREQ(space_.p->szTopLayerDev, "/dev/mapper/cachedev_0");
    EXPECT_STREQ(space_.p->szSnapshotOrgDev, "SNAPSHOT_ORG(/dev/md2)");
}

TEST_F(LayerActions, TheCanDoCheckAsksTheRowAndTheConfigurationItFinds)
{
    Knobs().lists = {"HA"};
    Knobs().found = {"HA"};
    char top[128] = "";
    ASSERT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_HA, nullptr, top, sizeof top), 0);
    // The whole sequence is compared, so an extra or missing call fails too. The list is fetched
    // and searched twice: once for the check, which frees its list before anything is made, and
    // once for the create itself. The last four calls free what each layer type held, with none
    // for types that had no list.
    EXPECT_EQ(
        Knobs().calls,
        (Calls{"list HA", "search HA in HA-list", "supported HA",
               "applies HA type=1 config=HA-config action=0 create=1", "free HA HA-list", "list HA",
               "search HA in HA-list", "create HA on /dev/md2 config=HA-config", "free HA none",
               "free SNAPSHOT_ORG none", "free FCACHE none", "free HA HA-list"}));
    EXPECT_STREQ(top, "HA(/dev/md2)");
    // No status was written beforehand, so the action makes the line itself, with the key, device
    // and reference taken from the record.
    EXPECT_EQ(Status(), "U2=\"SPACE:/dev/md2,HA:HA(/dev/md2),REFERENCE:/volume1\"\n");
}

TEST_F(LayerActions, AddingALayerThatIsThereIsRefusedBeforeAnythingIsTakenDown)
{
    WriteStatus(kCacheLine);
    char top[128] = "";
    EXPECT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_FCACHE, nullptr, top, sizeof top), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_ACTION_NOT_ALLOWED);
    for (const std::string &call : Knobs().calls) {
        EXPECT_EQ(call.find("unload"), std::string::npos) << call;
    }
    EXPECT_EQ(Status(), kCacheLine);
}

TEST_F(LayerActions, AFailedCreatePutsTheHigherLayersBackAndKeepsTheLine)
{
    WriteStatus(kCacheLine);
    // The key is the start of the recorded call, so this fails the create of HA whatever device it
    // is made on.
    Knobs().results["create HA"] = -1;
    char top[128] = "";
    EXPECT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_HA, nullptr, top, sizeof top), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    // HA was never made, so the cache comes back directly on the space's own device.
    EXPECT_STREQ(top, "FCACHE(/dev/md2)");
    EXPECT_EQ(Status(), kCacheLine);

    // A failed unload brings nothing back.
    Knobs() = {};
    Knobs().results["unload FCACHE"] = -1;
    EXPECT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_HA, nullptr, top, sizeof top), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "vspace_action.cpp:%d Failed to unload top "
                                       "layer of space type [4] of space [/dev/md2]"));
    // The match is tied to position 0 because "unload FCACHE" contains "load FCACHE" at offset 2.
    // A plain find would take the failed unload for a reload.
    for (const std::string &call : Knobs().calls) {
        EXPECT_NE(call.rfind("load FCACHE", 0), 0u) << call;
    }
}

// The new layer exists by the time the reload fails, so the action still succeeds. The top
// returned is the highest device that is really up, HA(/dev/md2), while the line goes on listing
// the cache above it.
TEST_F(LayerActions, AFailedReloadIsOnlyLogged)
{
    WriteStatus(kCacheLine);
    Knobs().results["load FCACHE"] = -1;
    char top[128] = "";
    EXPECT_EQ(KESTVirtualSpaceCreate(space_.p, VSPACE_TYPE_HA, nullptr, top, sizeof top), 0);
    EXPECT_STREQ(top, "HA(/dev/md2)");
    EXPECT_EQ(
        Status(),
        "U2=\"SPACE:/dev/md2,HA:HA(/dev/md2),FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_create.cpp:%d failed to reload "
                                       "layer for [4] on device [HA(/dev/md2)] of space "
                                       "[/dev/md2]"));
}

TEST_F(LayerActions, RemovingALayerTakesItOutFromUnderTheHigherOnes)
{
    WriteStatus(
        std::string(kOtherLine) +
        "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    char top[128] = "";
    ASSERT_EQ(KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_HA, top, sizeof top), 0);
    Calls calls;
    for (const std::string &call : Knobs().calls) {
        // Searching for "load" anywhere is meant to catch both the load and the unload calls.
        if (call.find("load") != std::string::npos || call.rfind("delete", 0) == 0) {
            calls.push_back(call);
        }
    }
    EXPECT_EQ(calls,
              (Calls{"unload FCACHE /dev/mapper/cachedev_0", "delete HA /dev/drbd2 under /dev/md2",
                     "load FCACHE on /dev/md2 config=none"}));
    EXPECT_STREQ(top, "FCACHE(/dev/md2)");
    EXPECT_EQ(Status(), std::string(kOtherLine) + kCacheLine);
}

// Removing one layer leaves a line with only SPACE and REFERENCE, unlike removing all layers,
// which drops the line.
TEST_F(LayerActions, RemovingTheLastLayerOfALineKeepsTheLine)
{
    WriteStatus(kCacheLine);
    char top[128] = "";
    ASSERT_EQ(KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_FCACHE, top, sizeof top), 0);
    EXPECT_STREQ(top, "/dev/md2");
    EXPECT_EQ(Status(), "U2=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n");
}

TEST_F(LayerActions, RemovingALayerOfASpaceWithoutUuidTextWritesUnderTheLinesKey)
{
    // With the record's uuid empty, U2 can only come from the line already in the file. Writing
    // under the record's own text would lose that key.
    space_.p->pRaidList->pInfo->szUUID[0] = '\0';
    WriteStatus(
        std::string(kOtherLine) +
        "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    char top[128] = "";
    ASSERT_EQ(KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_HA, top, sizeof top), 0);
    EXPECT_EQ(Status(), std::string(kOtherLine) + kCacheLine);

    // Without a line there is no key, and nothing to write.
    SpaceRecord lone("/dev/md5", "/volume5", SPACE_TYPE_VOLUME, "");
    ASSERT_EQ(KESTVirtualSpaceDelete(lone.p, VSPACE_TYPE_HA, top, sizeof top), 0);
    EXPECT_EQ(Status(), std::string(kOtherLine) + kCacheLine);
}

TEST_F(LayerActions, RemovingALayerTheSpaceLacksHandsTheRowTheSpacesDevice)
{
    char top[128] = "";
    // No space has a line yet: the row's answer alone decides.
    for (const char *status : {"(none)", kOtherLine}) {
        SCOPED_TRACE(status);
        // The first pass expects "(none)" as the answer before any status is written, so it must
        // not be written as text. Only the second pass writes a line, that of the other space.
        if (Status() != status) {
            WriteStatus(status);
        }
        // Without this, the delete recorded in the first pass would satisfy the search in the
        // second.
        Knobs().calls.clear();
        EXPECT_EQ(KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_SNAPSHOT_ORG, top, sizeof top), 0);
        EXPECT_NE(std::find(Knobs().calls.begin(), Knobs().calls.end(),
                            "delete SNAPSHOT_ORG /dev/md2 under /dev/md2"),
                  Knobs().calls.end());
        EXPECT_EQ(Status(), status);
    }

    Knobs().results["delete SNAPSHOT_ORG"] = -1;
    EXPECT_EQ(KESTVirtualSpaceDelete(space_.p, VSPACE_TYPE_SNAPSHOT_ORG, top, sizeof top), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    EXPECT_STREQ(top, "/dev/md2");
}

TEST_F(LayerActions, RemovingAllLayersGoesTopDownAndDropsTheLine)
{
    // SNAPSHOT_ORG is present but has no device, which counts as no layer: it gets no delete call,
    // and the cache is deleted with /dev/drbd2 below it.
    WriteStatus(std::string(kOtherLine) +
                "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:,FCACHE:/dev/mapper/cachedev_0,"
                "REFERENCE:/volume1\"\n");
    char space[128] = "";
    ASSERT_EQ(KESTVirtualSpaceDeleteAll(space_.p, space, sizeof space), 0);
    EXPECT_STREQ(space, "/dev/md2");
    // Nothing is unloaded or reloaded, and each layer's device below is read
    // from the record as it was.
    EXPECT_EQ(Knobs().calls, (Calls{"delete FCACHE /dev/mapper/cachedev_0 under /dev/drbd2",
                                    "delete HA /dev/drbd2 under /dev/md2"}));
    EXPECT_EQ(Status(), kOtherLine);
    EXPECT_EQ(kest::test::ReadFile(kest::test::kArchiveFile), kOtherLine);

    // A space without layers has nothing to remove, other lines stay.
    Knobs().calls.clear();
    ASSERT_EQ(KESTVirtualSpaceDeleteAll(space_.p, space, sizeof space), 0);
    EXPECT_TRUE(Knobs().calls.empty());
    EXPECT_EQ(Status(), kOtherLine);
}

TEST_F(LayerActions, RemovingAllLayersStopsAtTheFirstFailure)
{
    const std::string line =
        "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/cachedev_0,"
        "REFERENCE:/volume1\"\n";
    WriteStatus(line);
    Knobs().results["delete FCACHE"] = -1;
    char space[128] = "";
    EXPECT_EQ(KESTVirtualSpaceDeleteAll(space_.p, space, sizeof space), -1);
    // HA is not tried once the cache above it fails, and the line keeps both layers, even though
    // the action works from the top down.
    EXPECT_EQ(Knobs().calls, (Calls{"delete FCACHE /dev/mapper/cachedev_0 under /dev/drbd2"}));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "virtual_space_delete_all.cpp:%d Failed to delete [FCACHE]"));
    EXPECT_EQ(Status(), line);
}

// An empty uuid and no line of its own must not end up matching another space's line.
TEST_F(LayerActions, RemovingAllLayersWithoutAnyKeyRemovesNoLine)
{
    WriteStatus(kOtherLine);
    SpaceRecord lone("/dev/md5", "/volume5", SPACE_TYPE_VOLUME, "");
    char space[128] = "";
    ASSERT_EQ(KESTVirtualSpaceDeleteAll(lone.p, space, sizeof space), 0);
    EXPECT_STREQ(space, "/dev/md5");
    EXPECT_EQ(Status(), kOtherLine);
}

TEST_F(LayerActions, ANewSpacePathReachesEveryLayerTheLineAndTheRecord)
{
    WriteStatus(std::string(kCacheLine) + kOtherLine);
    VSPACE_CHANGE_ALL_ARGS args{VSPACE_CHANGE_SPACE_PATH, space_.p, "/volume4", nullptr, nullptr};
    ASSERT_EQ(KESTVirtualSpaceChangeAll(&args), 0);
    // The row gets the flag, the current uuid and the new path. The line is then rewritten in
    // place, ahead of the other one, with only REFERENCE changed.
    EXPECT_EQ(Knobs().calls.back(), "change FCACHE flags=1 uuid=U2 raid=(null) path=/volume4");
    EXPECT_EQ(Status(), "U2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume4\"\n" +
                            std::string(kOtherLine));
    EXPECT_STREQ(space_.p->szSpacePath, "/volume4");
}

TEST_F(LayerActions, ANewRaidUuidMovesTheLine)
{
    // A changed uuid drops the U2 line and adds U7 after the other line, so the order of the file
    // changes. An unchanged uuid leaves the order as it was.
    struct Case {
        const char *newUuid;
        std::string status;
    } cases[] = {
        {"U7", std::string(kOtherLine) +
                   "U7=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n"},
        // An array that kept its uuid keeps its line.
        {"U2", std::string(kCacheLine) + kOtherLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newUuid);
        // The change writes the new uuid into the record, so each case needs a fresh one. With a
        // shared record the second case would start from U7 instead of U2.
        SpaceRecord space("/dev/md2", "/volume1");
        WriteStatus(std::string(kCacheLine) + kOtherLine);
        VSPACE_CHANGE_ALL_ARGS args{VSPACE_CHANGE_RAID_UUID, space.p, nullptr, c.newUuid, nullptr};
        ASSERT_EQ(KESTVirtualSpaceChangeAll(&args), 0);
        EXPECT_EQ(Status(), c.status);
        EXPECT_STREQ(space.p->pRaidList->pInfo->szUUID, c.newUuid);
    }
    // With no change flag set there is nothing to do, and the call is refused as a bad parameter.
    VSPACE_CHANGE_ALL_ARGS none{0, space_.p, nullptr, nullptr, nullptr};
    EXPECT_EQ(KESTVirtualSpaceChangeAll(&none), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
