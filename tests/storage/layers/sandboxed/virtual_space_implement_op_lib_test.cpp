// The primitives that stack layers, on a table of recording rows.

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "storage/sandboxed/vspace_recording_rows.h"
#include "support/harness/container_view.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::Hash;
using kest::test::Knobs;
using kest::test::SpaceRecord;
using Calls = std::vector<std::string>;
using Items = std::map<std::string, std::string>;

// Fixture for the layer primitives. The recording rows stand in for real layers: a call to a row
// leaves a line of text in Knobs().calls, and a test sets Knobs() beforehand to decide what the
// rows answer. A test then compares the returned value, the device text and the recorded calls, so
// no device is touched.
class LayerOps : public ::testing::Test {
protected:
    // Knobs() is state shared by the tests, so it is emptied here; otherwise results or calls of
    // an earlier test would show up in the next one. It runs after rows_ and space_ have been
    // built.
    void SetUp() override { Knobs() = {}; }
    kest::test::RecordingRows rows_;
    SpaceRecord space_{"/dev/md2", "/volume1"};
};

// The hash of a space with the layers given (name, device).
void AddLayers(Hash &hash, const Items &layers)
{
    // SPACE is the bottom of the stack, the device a walk falls back on when no lower layer has
    // one. A hash without it makes the lookup fail, so it is set even when no layers are given.
    QLIBCSzHashSetValue(&hash.p, "SPACE", "/dev/md2");
    QLIBCSzHashSetValue(&hash.p, "REFERENCE", "/volume1");
    for (const auto &[name, device] : layers) {
        QLIBCSzHashSetValue(&hash.p, name.c_str(), device.c_str());
    }
}

// The lookup takes the layers lower than the given type, from the nearest down, and passes over
// those without a device. With HA on /dev/drbd2 and an empty SNAPSHOT_ORG, FCACHE lies on
// /dev/drbd2. The layer's own entry and those above it do not count: HA under an existing origin
// still lies on /dev/md2.
TEST_F(LayerOps, TheDeviceUnderALayerIsTheNearestLowerOneWithADevice)
{
    struct Case {
        Items layers;
        int type;
        const char *under;
    } cases[] = {
        {{}, VSPACE_TYPE_FCACHE, "/dev/md2"},
        {{}, VSPACE_TYPE_HA, "/dev/md2"},
        {{{"HA", "/dev/drbd2"}}, VSPACE_TYPE_FCACHE, "/dev/drbd2"},
        {{{"HA", "/dev/drbd2"}, {"SNAPSHOT_ORG", ""}}, VSPACE_TYPE_FCACHE, "/dev/drbd2"},
        {{{"HA", "/dev/drbd2"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}},
         VSPACE_TYPE_FCACHE,
         "/dev/mapper/vol1-origin"},
        {{{"HA", "/dev/drbd2"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}},
         VSPACE_TYPE_SNAPSHOT_ORG,
         "/dev/drbd2"},
        {{{"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}}, VSPACE_TYPE_HA, "/dev/md2"},
        // A type without a row lies on the space's device.
        {{{"HA", "/dev/drbd2"}}, 8, "/dev/md2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Hash hash;
        AddLayers(hash, c.layers);
        // The buffer starts empty in each case, so an answer left from the case before cannot pass
        // for a new one.
        char under[128] = "";
        EXPECT_EQ(VSpaceOpUnderDevGet(c.type, hash.p, under, sizeof under), 0);
        EXPECT_STREQ(under, c.under);
    }
    // Without SPACE, and with no lower layer to stop at, the lookup has nothing to give: it
    // returns -1, logs the missing key and leaves the caller's buffer as it was.
    Hash bare{{"REFERENCE", "/volume1"}};
    char under[128] = "untouched";
    EXPECT_EQ(VSpaceOpUnderDevGet(VSPACE_TYPE_FCACHE, bare.p, under, sizeof under), -1);
    EXPECT_STREQ(under, "untouched");
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "load [SPACE] for layer [1]"));
}

// A higher layer stands on the device of a lower one, so FCACHE has to go before SNAPSHOT_ORG. The
// mode chooses the device handed back: 1 gives the one under the named layer, 2 the layer's own.
// For HA on md2 that is /dev/md2 with mode 1 and /dev/drbd2 with mode 2; the unloads are the same.
TEST_F(LayerOps, UnloadingAboveTakesTheHigherLayersDownTopFirst)
{
    const Items all{{"HA", "/dev/drbd2"},
                    {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
                    {"FCACHE", "/dev/mapper/cachedev_0"}};
    struct Case {
        Items layers;
        int type;
        int mode;
        Calls calls;
        const char *device;
    } cases[] = {
        {all,
         VSPACE_TYPE_HA,
         1,
         {"unload FCACHE /dev/mapper/cachedev_0", "unload SNAPSHOT_ORG /dev/mapper/vol1-origin"},
         "/dev/md2"},
        {all,
         VSPACE_TYPE_HA,
         2,
         {"unload FCACHE /dev/mapper/cachedev_0", "unload SNAPSHOT_ORG /dev/mapper/vol1-origin"},
         "/dev/drbd2"},
        {all, VSPACE_TYPE_SNAPSHOT_ORG, 1, {"unload FCACHE /dev/mapper/cachedev_0"}, "/dev/drbd2"},
        // The topmost layer has nothing above it.
        {all, VSPACE_TYPE_FCACHE, 2, {}, "/dev/mapper/cachedev_0"},
        {all, VSPACE_TYPE_FCACHE, 1, {}, "/dev/mapper/vol1-origin"},
        // Mode 2 without the layer gives the space's device.
        {{{"FCACHE", "/dev/mapper/cachedev_0"}},
         VSPACE_TYPE_HA,
         2,
         {"unload FCACHE /dev/mapper/cachedev_0"},
         "/dev/md2"},
        {all, 8, 1, {}, "/dev/md2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.mode));
        // The record grows over the whole test, so it is cleared for each case before the exact
        // comparison below.
        Knobs().calls.clear();
        Hash hash;
        AddLayers(hash, c.layers);
        char device[128] = "";
        EXPECT_EQ(
            VSpaceOpUnloadAbove("U2", space_.p, c.type, hash.p, c.mode, device, sizeof device), 0);
        // The vectors are compared in order, so the right unloads in the wrong order fail as well.
        EXPECT_EQ(Knobs().calls, c.calls);
        EXPECT_STREQ(device, c.device);
    }
}

// FCACHE comes down first, then SNAPSHOT_ORG refuses. The walk ends there with -1; FCACHE is not
// loaded again, so a caller that wants it back has to reload it itself.
TEST_F(LayerOps, AFailedUnloadStopsTheWalkAndLeavesWhatWasDown)
{
    Hash hash;
    AddLayers(hash, {{"HA", "/dev/drbd2"},
                     {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
                     {"FCACHE", "/dev/mapper/cachedev_0"}});
    // The key is the operation and the layer's name without the device, so it holds for whatever
    // device the row is called with.
    Knobs().results["unload SNAPSHOT_ORG"] = -1;
    char device[128] = "untouched";
    EXPECT_EQ(VSpaceOpUnloadAbove("U2", space_.p, VSPACE_TYPE_HA, hash.p, 1, device, sizeof device),
              -1);
    EXPECT_EQ(Knobs().calls, (Calls{"unload FCACHE /dev/mapper/cachedev_0",
                                    "unload SNAPSHOT_ORG /dev/mapper/vol1-origin"}));
    // The device is written only when the walk succeeds; a caller must not read it after -1.
    EXPECT_STREQ(device, "untouched");
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "unload layer [SNAPSHOT_ORG] on [/dev/md2/U2]"));
    EXPECT_EQ(VSpaceOpUnloadAbove(nullptr, space_.p, VSPACE_TYPE_HA, hash.p, 1, device, 128), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A recording row names its device after the one it was loaded on, so the result shows the
// nesting: /dev/md2 becomes SNAPSHOT_ORG(/dev/md2), then FCACHE(SNAPSHOT_ORG(/dev/md2)). The walk
// starts from the device passed in, not from HA's /dev/drbd2 in the hash.
TEST_F(LayerOps, ReloadingBringsTheHigherLayersBackBottomUpEachOnTheOneBelow)
{
    Hash hash;
    AddLayers(hash, {{"HA", "/dev/drbd2"},
                     {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
                     {"FCACHE", "/dev/mapper/cachedev_0"}});
    // Only FCACHE has a configuration list, and the search in it succeeds. SNAPSHOT_ORG has none,
    // so it is loaded without a search and with config=none.
    Knobs().lists = {"FCACHE"};
    Knobs().found = {"FCACHE"};
    char top[128] = "";
    EXPECT_EQ(
        VSpaceOpReloadAbove(VSPACE_TYPE_HA, "/dev/md2", "U2", space_.p, hash.p, top, sizeof top),
        0);
    EXPECT_STREQ(top, "FCACHE(SNAPSHOT_ORG(/dev/md2))");
    // The lists are freed after the last load, since a configuration found in a list is still
    // needed while its layer loads. The free reaches all three rows, also HA, which was not
    // loaded, and those whose list is none.
    EXPECT_EQ(Knobs().calls,
              (Calls{"list SNAPSHOT_ORG", "load SNAPSHOT_ORG on /dev/md2 config=none",
                     "list FCACHE", "search FCACHE in FCACHE-list",
                     "load FCACHE on SNAPSHOT_ORG(/dev/md2) config=FCACHE-config", "free HA none",
                     "free SNAPSHOT_ORG none", "free FCACHE FCACHE-list"}));
    // The hash keeps the devices it had.
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.p, "FCACHE"), "/dev/mapper/cachedev_0");
}

// With nothing to load, the device passed in is itself the top and the result is 0, even for type
// 8, which has no row. Layers at or below the given type are left alone: HA is not loaded again
// under FCACHE.
TEST_F(LayerOps, ReloadingWithoutHigherLayersLoadsNothing)
{
    struct Case {
        Items layers;
        int type;
    } cases[] = {
        {{{"HA", "/dev/drbd2"}}, VSPACE_TYPE_HA},
        {{{"HA", "/dev/drbd2"}, {"FCACHE", "/dev/mapper/cachedev_0"}}, VSPACE_TYPE_FCACHE},
        {{{"FCACHE", "/dev/mapper/cachedev_0"}}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Knobs().calls.clear();
        Hash hash;
        AddLayers(hash, c.layers);
        char top[128] = "";
        EXPECT_EQ(VSpaceOpReloadAbove(c.type, "/dev/x", "U2", space_.p, hash.p, top, sizeof top),
                  0);
        EXPECT_STREQ(top, "/dev/x");
        // The three frees run even though no list was fetched, so a row's free has to accept a
        // missing list.
        EXPECT_EQ(Knobs().calls,
                  (Calls{"free HA none", "free SNAPSHOT_ORG none", "free FCACHE none"}));
    }
}

// Two troubles of different weight. The list has no entry for SNAPSHOT_ORG, which is logged and
// the load goes on with config=none; then the load itself fails, which ends the walk with -1.
TEST_F(LayerOps, AFailedLoadCutsTheStackThereAndTheMissingConfigurationIsOnlyLogged)
{
    Hash hash;
    AddLayers(hash,
              {{"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}, {"FCACHE", "/dev/mapper/cachedev_0"}});
    Knobs().lists = {"SNAPSHOT_ORG"};
    Knobs().results["load SNAPSHOT_ORG"] = -1;
    char top[128] = "";
    EXPECT_EQ(
        VSpaceOpReloadAbove(VSPACE_TYPE_HA, "/dev/md2", "U2", space_.p, hash.p, top, sizeof top),
        -1);
    // The top is the last device that stands, here the starting one, so the caller knows where the
    // stack now ends even after -1.
    EXPECT_STREQ(top, "/dev/md2");
    // FCACHE is neither listed nor loaded, as the device it would lie on does not exist. The list
    // already fetched for SNAPSHOT_ORG is still freed.
    EXPECT_EQ(Knobs().calls, (Calls{"list SNAPSHOT_ORG", "search SNAPSHOT_ORG in SNAPSHOT_ORG-list",
                                    "load SNAPSHOT_ORG on /dev/md2 config=none", "free HA none",
                                    "free SNAPSHOT_ORG SNAPSHOT_ORG-list", "free FCACHE none"}));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "find config of [SNAPSHOT_ORG] on space [/dev/md2]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "virtual_space_implement_op_lib.cpp:%d Failed to load [SNAPSHOT_ORG] on [/dev/md2]"));
}

// The hash begins with the UUID alone. Create adds SPACE and REFERENCE from the space record and
// the new layer's device under the layer's name, which is what the later walks read.
TEST_F(LayerOps, CreateRecordsTheNewLayerInTheSpacesHash)
{
    Hash hash{{"UUID", "U2"}};
    std::string config = "given";
    char device[128] = "";
    EXPECT_EQ(VSpaceOpCreate(VSPACE_TYPE_SNAPSHOT_ORG, "/dev/drbd2", space_.p, nullptr, &hash.p,
                             device, sizeof device),
              0);
    EXPECT_STREQ(device, "SNAPSHOT_ORG(/dev/drbd2)");
    EXPECT_EQ(kest::test::Pairs(hash.p), (Items{{"UUID", "U2"},
                                                {"SPACE", "/dev/md2"},
                                                {"REFERENCE", "/volume1"},
                                                {"SNAPSHOT_ORG", "SNAPSHOT_ORG(/dev/drbd2)"}}));
    EXPECT_EQ(Knobs().calls, (Calls{"create SNAPSHOT_ORG on /dev/drbd2 config=none"}));

    // The row's own code, -5, appears only in the log; the caller gets -1. The failed layer must
    // not enter the hash, or a later walk would take it for a standing device.
    Knobs().results["create HA"] = -5;
    EXPECT_EQ(VSpaceOpCreate(VSPACE_TYPE_HA, "/dev/md2", space_.p, &config, &hash.p, device,
                             sizeof device),
              -1);
    EXPECT_EQ(QLIBCSzHashGetValue(hash.p, "HA"), nullptr);
    EXPECT_EQ(Knobs().calls.back(), "create HA on /dev/md2 config=given");
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "create layer on device [/dev/md2] of space "
                                       "[/dev/md2], ret=-5"));
}

// The device under the layer is looked up in the hash and given both to the row and to the caller:
// with HA on /dev/drbd2, deleting the origin above it leaves /dev/drbd2 as the top.
TEST_F(LayerOps, DeleteStrikesTheLayerAndGivesTheDeviceUnderIt)
{
    Hash hash;
    AddLayers(hash, {{"HA", "/dev/drbd2"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}});
    char device[128] = "";
    EXPECT_EQ(VSpaceOpDelete(VSPACE_TYPE_SNAPSHOT_ORG, "/dev/mapper/vol1-origin", space_.p, &hash.p,
                             device, sizeof device),
              0);
    EXPECT_STREQ(device, "/dev/drbd2");
    EXPECT_EQ(QLIBCSzHashGetValue(hash.p, "SNAPSHOT_ORG"), nullptr);
    EXPECT_EQ(Knobs().calls,
              (Calls{"delete SNAPSHOT_ORG /dev/mapper/vol1-origin under /dev/drbd2"}));

    // When the row fails, the layer still stands, so its entry stays in the hash and the device
    // reported is the layer's own.
    Knobs().results["delete HA"] = -1;
    EXPECT_EQ(
        VSpaceOpDelete(VSPACE_TYPE_HA, "/dev/drbd2", space_.p, &hash.p, device, sizeof device), -1);
    EXPECT_STREQ(device, "/dev/drbd2");
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.p, "HA"), "/dev/drbd2");
}

// Type 8 is outside the mask of all types, 7, so no row matches. The calls that return a number
// give -1 with the unknown-type code, and those that return a pointer give null.
TEST_F(LayerOps, ATypeWithoutARowHasNoOperations)
{
    Hash hash;
    AddLayers(hash, {});
    char device[128] = "";
    EXPECT_EQ(VSpaceOpCreate(8, "/dev/md2", space_.p, nullptr, &hash.p, device, sizeof device), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_UNKNOWN_TYPE);
    EXPECT_EQ(VSpaceOpDelete(8, "/dev/x", space_.p, &hash.p, device, sizeof device), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_UNKNOWN_TYPE);
    // A failed delete hands back the device it was given, since that one is still the top.
    EXPECT_STREQ(device, "/dev/x");
    VSPACE_CONF_QUERY query{space_.p, nullptr};
    EXPECT_EQ(VSpaceOpConfigGet(8), nullptr);
    EXPECT_EQ(VSpaceOpConfigSearch(8, &query), nullptr);
    EXPECT_EQ(VSpaceOpNameGet(8), nullptr);
    EXPECT_EQ(VSpaceOpFind(8), nullptr);
    EXPECT_TRUE(Knobs().calls.empty());
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Not found "
                                       "implementation of 8"));
}

TEST_F(LayerOps, EmptySlotsThatOweAResultFailWithMinus99)
{
    // This second table, built with empty slots, takes the place of the fixture's for the rest of
    // the test.
    kest::test::RecordingRows empty(true);
    Hash hash;
    AddLayers(hash, {{"HA", "/dev/drbd2"}, {"FCACHE", "/dev/mapper/cachedev_0"}});
    char device[128] = "";
    EXPECT_EQ(VSpaceOpCreate(VSPACE_TYPE_SNAPSHOT_ORG, "/dev/drbd2", space_.p, nullptr, &hash.p,
                             device, sizeof device),
              -1);
    // The -99 stands in for the result the empty slot could not give. As with a row's own code, it
    // is seen only in the log, and the caller gets -1.
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "create layer on device [/dev/drbd2] of space "
                                       "[/dev/md2], ret=-99"));
    EXPECT_EQ(
        VSpaceOpDelete(VSPACE_TYPE_HA, "/dev/drbd2", space_.p, &hash.p, device, sizeof device), -1);
    EXPECT_EQ(VSpaceOpUnloadAbove("U2", space_.p, VSPACE_TYPE_HA, hash.p, 1, device, sizeof device),
              -1);
    EXPECT_EQ(VSpaceOpReloadAbove(VSPACE_TYPE_HA, "/dev/drbd2", "U2", space_.p, hash.p, device,
                                  sizeof device),
              -1);
    // A change has no result to owe: the row is passed over.
    EXPECT_EQ(VSpaceOpChange(space_.p, VSPACE_CHANGE_SPACE_PATH, "/volume3", "U2", nullptr,
                             VSPACE_TYPE_ALL),
              0);
    EXPECT_FALSE(kest::test::SyslogLike(LOG_ERR,
                                        "virtual_space_implement_op_lib.cpp:%d Failed "
                                        "to change on vspace [HA] of space [/volume1]"));
    // An empty slot still takes its place in the array, with a null list, and the free below has
    // to cope with both the null list and the missing free operation.
    VSPACE_CONF_ENTRY *conf = nullptr;
    EXPECT_EQ(KESTVirtualSpaceConfEnum(&conf), 3);
    EXPECT_EQ(conf[0].pConfList, nullptr);
    KESTVirtualSpaceConfFree(conf);
}

// The mask picks the rows, so SNAPSHOT_ORG is not called. HA fails first, yet FCACHE is still told
// of the new RAID UUID; the failure is only logged and the result stays 0.
TEST_F(LayerOps, AChangeReachesEveryLayerOfTheMaskWhateverFails)
{
    Knobs().results["change HA"] = -1;
    EXPECT_EQ(VSpaceOpChange(space_.p, VSPACE_CHANGE_RAID_UUID, nullptr, "U2", "U7",
                             VSPACE_TYPE_HA | VSPACE_TYPE_FCACHE),
              0);
    EXPECT_EQ(Knobs().calls, (Calls{"change HA flags=2 uuid=U2 raid=U7 path=(null)",
                                    "change FCACHE flags=2 uuid=U2 raid=U7 path=(null)"}));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "virtual_space_implement_op_lib.cpp:%d Failed to "
                                       "change on vspace [HA] of space [/volume1]"));
}

// One layer that cannot resize spoils the mask: HA with SNAPSHOT_ORG gives 1, but all three give 0
// because of FCACHE. An empty mask has no layer to object, so it gives 1.
TEST_F(LayerOps, ResizingNeedsEveryLayerOfTheMaskToResize)
{
    Knobs().noResize = {"FCACHE"};
    // The fixture's rows were built before the knob was set, so a new table is built after it.
    kest::test::RecordingRows rows;
    struct Case {
        int mask;
        int resizable;
    } cases[] = {{0, 1},
                 {VSPACE_TYPE_HA, 1},
                 {VSPACE_TYPE_HA | VSPACE_TYPE_SNAPSHOT_ORG, 1},
                 {VSPACE_TYPE_FCACHE, 0},
                 {VSPACE_TYPE_ALL, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(VSpaceOpIsResizable(c.mask), c.resizable) << c.mask;
    }
}

TEST_F(LayerOps, TheConfigurationArrayHoldsEveryRowsList)
{
    Knobs().lists = {"FCACHE"};
    VSPACE_CONF_ENTRY *conf = nullptr;
    // The array has one more entry than the count returned: conf[3] has type 0 and ends it. This
    // is an ASSERT because the lines below index into the array.
    ASSERT_EQ(KESTVirtualSpaceConfEnum(&conf), 3);
    EXPECT_EQ(conf[0].type, VSPACE_TYPE_HA);
    EXPECT_EQ(conf[0].pConfList, nullptr);
    EXPECT_EQ(conf[1].type, VSPACE_TYPE_SNAPSHOT_ORG);
    EXPECT_EQ(conf[2].type, VSPACE_TYPE_FCACHE);
    EXPECT_EQ(*static_cast<std::string *>(conf[2].pConfList), "FCACHE-list");
    EXPECT_EQ(conf[3].type, 0);
    EXPECT_EQ(conf[3].pConfList, nullptr);
    Knobs().calls.clear();
    KESTVirtualSpaceConfFree(conf);
    // Unlike a reload, this free passes over the entries whose list is null, so only FCACHE's row
    // is called.
    EXPECT_EQ(Knobs().calls, (Calls{"free FCACHE FCACHE-list"}));
    EXPECT_EQ(KESTVirtualSpaceConfEnum(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
