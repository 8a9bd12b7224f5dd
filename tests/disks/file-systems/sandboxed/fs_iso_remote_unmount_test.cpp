// Taking disc-image and network mounts away through the appliance's mount tool.
// This kernel mounts none of those kinds, so ext4 mounts stand in for them:
// a mask that holds a detachable kind selects every kind it names.

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_fs.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_kestmount.h"
#include "support/harness/syslog_capture.h"

using kest::test::StandInCalls;

namespace {

constexpr uint64_t kMiB = 1ull << 20;
constexpr int kCifs = 1 << KEST_FS_CIFS;
constexpr int kExt4 = 1 << KEST_FS_EXT4;
// Neither kind in this mask is detachable, so it selects nothing by itself. Adding kCifs is what
// makes the ext4 bit count.
constexpr int kExt = (1 << KEST_FS_EXT3) | kExt4;

bool Mounted(const std::string &path)
{
    std::ifstream in("/proc/mounts");
    // The getline swallows the rest of each line, so the next round starts at a device again. The
    // table writes blanks in a path as octal escapes, so splitting at blanks is sound.
    for (std::string device, dir, rest; in >> device >> dir && std::getline(in, rest);) {
        if (dir == path) {
            return true;
        }
    }
    return false;
}

// Two ext4 mounts under /volume1 are the targets. Between them lies a mount of another kind, and
// /volume10 is ext4 but outside the path, so both the mask and the path are tested.
class FSIsoRemoteUnmount : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 8 * kMiB);
        kest::test::MountImageVolume("/volume1/iso1", 8 * kMiB, "ext4");
        kest::test::MountVolume("/volume1/tmp", 8 * kMiB);
        kest::test::MountImageVolume("/volume1/iso2", 8 * kMiB, "ext4");
        kest::test::MountImageVolume("/volume10", 8 * kMiB, "ext4");
    }
};

TEST_F(FSIsoRemoteUnmount, DoesNothingWithoutADetachableKindInTheMask)
{
    kest::test::InstallKestmountStandIn();
    EXPECT_EQ(KESTFSIsoRemoteUnmount("/volume1", kExt, 1), 0);
    // The mask is looked at before the path, so a null path gives 0 here and -1 once a detachable
    // kind is named.
    EXPECT_EQ(KESTFSIsoRemoteUnmount(nullptr, kExt, 1), 0);
    EXPECT_TRUE(StandInCalls().empty());
    EXPECT_TRUE(Mounted("/volume1/iso1"));
}

TEST_F(FSIsoRemoteUnmount, RemovesTheSelectedMountsAtOrBelowThePath)
{
    kest::test::InstallKestmountStandIn();
    ASSERT_EQ(KESTFSIsoRemoteUnmount("/volume1/", kCifs | kExt4, 1), 0);
    // One call of the tool for each mount, in the order they were mounted. The slash at the end of
    // the path given doesn't matter.
    EXPECT_EQ(StandInCalls(), (std::vector<std::string>{
                                  "/usr/kest/bin/kestmount --remove /volume1/iso1",
                                  "/usr/kest/bin/kestmount --remove /volume1/iso2",
                              }));
    EXPECT_FALSE(Mounted("/volume1/iso1"));
    EXPECT_FALSE(Mounted("/volume1/iso2"));
    EXPECT_TRUE(Mounted("/volume1/tmp"));
    EXPECT_TRUE(Mounted("/volume10"));
}

TEST_F(FSIsoRemoteUnmount, WithoutRecursionTakesOnlyTheMountAtThePath)
{
    kest::test::InstallKestmountStandIn();
    // /volume1 is a mount itself, but its kind isn't in the mask, and the ext4 mounts below it are
    // out of reach without recursion.
    EXPECT_EQ(KESTFSIsoRemoteUnmount("/volume1", kCifs | kExt4, 0), 0);
    EXPECT_TRUE(StandInCalls().empty());
    ASSERT_EQ(KESTFSIsoRemoteUnmount("/volume1/iso2/", kCifs | kExt4, 0), 0);
    EXPECT_EQ(StandInCalls(),
              (std::vector<std::string>{"/usr/kest/bin/kestmount --remove /volume1/iso2"}));
    EXPECT_TRUE(Mounted("/volume1/iso1"));
}

TEST_F(FSIsoRemoteUnmount, StopsAtTheFirstRefusal)
{
    kest::test::InstallKestmountStandIn({"/volume1/iso1"});
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTFSIsoRemoteUnmount("/volume1", kCifs | kExt4, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    // The tool refuses iso1, so iso2 is never tried and stays mounted.
    EXPECT_EQ(StandInCalls().size(), 1u);
    EXPECT_TRUE(Mounted("/volume1/iso1"));
    EXPECT_TRUE(Mounted("/volume1/iso2"));
    std::string expected = " Fail to umount /volume1/iso1[0x2A00 fs_iso_remote_unmount.cpp:";
    bool logged = false;
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        // The source line is left out of the comparison, so edits to the logging file don't break
        // the test.
        logged = logged || (text.find("fs_iso_remote_unmount.cpp:") == 0 &&
                            text.find(expected) != std::string::npos);
    }
    EXPECT_TRUE(logged);
}

TEST_F(FSIsoRemoteUnmount, RefusesAMissingOrOverlongPath)
{
    kest::test::InstallKestmountStandIn();
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTFSIsoRemoteUnmount(nullptr, kCifs, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // "/volume1/" has 9 characters, so this path is 4094 long, the longest accepted. It matches no
    // mount and gives 0; one character more is refused with an out-of-memory error.
    std::string longest = "/volume1/" + std::string(4094 - 9, 'x');
    EXPECT_EQ(KESTFSIsoRemoteUnmount(longest.c_str(), kCifs, 1), 0);
    EXPECT_EQ(KESTFSIsoRemoteUnmount((longest + "x").c_str(), kCifs, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OUT_OF_MEMORY);
    EXPECT_TRUE(StandInCalls().empty());
}

}  // namespace
