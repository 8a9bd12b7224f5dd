/*
 * Pins down two parsers of volume paths that differ in what they accept. One cuts a path down to
 * the volume's base directory, the other reads just the number after the class prefix, and both
 * report the class as 1, 2, 4 or 8 for plain, X, USB and SATA volumes. Table-driven cases preset
 * the output with marker values, so a refused path can be shown to leave it untouched.
 */
#include <gtest/gtest.h>
#include <string>

#include "kest_volume.h"
#include "qlib_err.h"

namespace {

// For a result of -1 the base and type are not compared; the output must keep its preset instead.
struct ParseCase {
    const char *path;
    int result;
    const char *base;
    int type;
};

// The base ends after the number, so "/volume1abc" gives "/volume1", and a malformed snapshot
// suffix is dropped. USB and SATA volumes need their share directory too. 4294967297 is 2 to the
// 32nd plus 1 and would wrap to volume 1 in 32 bits, so it is refused, while 2147483647 still
// passes.
TEST(VolumePathParse, GivesTheBaseOfEachVolumeForm)
{
    const ParseCase cases[] = {
        {"/volume1", 0, "/volume1", 1},
        {"/volume1/share/dir", 0, "/volume1", 1},
        {"/volume1abc", 0, "/volume1", 1},
        {"/volume12/a", 0, "/volume12", 1},
        {"/volume1.snap_3/share", 0, "/volume1.snap_3", 1},
        {"/volume1.snapX/share", 0, "/volume1", 1},
        {"/volumeX2/a", 0, "/volumeX2", 2},
        {"/volumeUSB1/usbshare1-2/dir", 0, "/volumeUSB1/usbshare1-2", 4},
        {"/volumeUSB1/usbshare/dir", 0, "/volumeUSB1/usbshare", 4},
        {"/volumeUSB1/usbshare", 0, "/volumeUSB1/usbshare", 4},
        {"/volumeUSB1/usbshare1/dir", -1, "", 0},
        {"/volumeUSB1/usbsharex", -1, "", 0},
        {"/volumeUSB1", -1, "", 0},
        {"/volumeSATA2/satashare1-1/x", 0, "/volumeSATA2/satashare1-1", 8},
        {"/volumeSATA2/satashare/x", 0, "/volumeSATA2/satashare", 8},
        {"/volumeSATA/satashare3-1/x", 0, "/volumeSATA/satashare3-1", 8},
        {"/volumeSATA/satashare/x", 0, "/volumeSATA/satashare", 8},
        {"/volumeSATA/satashareQ", 0, "/volumeSATA/satashare", 8},
        {"/volumeSATA/other", -1, "", 0},
        {"/volume", -1, "", 0},
        {"/volume2147483647/x", 0, "/volume2147483647", 1},
        // A number too large for the volume's own wraps into no other volume.
        {"/volume4294967297/x", -1, "", 0},
        {"/volume1.snap_4294967299/x", -1, "", 0},
        {"/volumeX4294967298/x", -1, "", 0},
        {"/volumeUSB4294967297/usbshare/x", -1, "", 0},
        {"/volumeSATA1/satashare1-4294967297/x", -1, "", 0},
        {"/volumeSATA/satashare4294967297-1/x", -1, "", 0},
        {"/home/x", -1, "", 0},
        {"", -1, "", 0},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.path);
        KEST_VOLUME_PATH out = {"untouched", 99};
        QLIBCErrSetCode(QLIB_ERR_NONE);
        ASSERT_EQ(KESTVolumePathParse(c.path, &out), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(out.szBasePath, c.base);
            EXPECT_EQ(out.type, c.type);
        } else {
            EXPECT_STREQ(out.szBasePath, "untouched");
            EXPECT_EQ(out.type, 99);
            // An unsupported path sets no error code; only missing arguments do.
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NONE);
        }
    }
}

TEST(VolumePathParse, LongComponentsAreReadSafely)
{
    std::string longShare = "/volumeUSB1/usbshare" + std::string(4000, 'x') + "/dir";
    KEST_VOLUME_PATH out = {"untouched", 99};
    EXPECT_EQ(KESTVolumePathParse(longShare.c_str(), &out), -1);

    // The long part comes after the base, so it must not matter; in the path above it spoils the
    // share name.
    std::string deep = "/volume7/" + std::string(4000, 'y');
    ASSERT_EQ(KESTVolumePathParse(deep.c_str(), &out), 0);
    EXPECT_STREQ(out.szBasePath, "/volume7");
}

TEST(VolumePathParse, MissingArgumentsAreBadParameters)
{
    KEST_VOLUME_PATH out;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTVolumePathParse(nullptr, &out), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTVolumePathParse("/volume1", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A result of 1 means the number was read and 0 that the path is unsupported.
struct NumCase {
    const char *path;
    int result;
    int number;
    int type;
};

// A missing number reads as 0, so "/volume" succeeds here though the path parser refuses it;
// "/volume1.snap_3" is the reverse. Trailing letters are allowed after a USB number but not after
// an X one.
TEST(VolumePathNumParse, ReadsTheNumberAfterTheClassPrefix)
{
    const NumCase cases[] = {
        {"/volume1", 1, 1, 1},
        {"/volume1/", 1, 1, 1},
        {"/volume23/share", 1, 23, 1},
        {"/volume", 1, 0, 1},
        {"/volumeX2", 1, 2, 2},
        {"/volumeX2/a", 1, 2, 2},
        {"/volumeUSB3/usbshare1-1", 1, 3, 4},
        {"/volumeUSB", 1, 0, 4},
        {"/volumeUSB7abc", 1, 7, 4},
        {"/volumeSATA2/satashare", 1, 2, 8},
        {"/volumeSATA/satashare", 1, 0, 8},
        {"/volume1.snap_3", 0, 0, 0},
        {"/volumes", 0, 0, 0},
        {"/volumeX2b", 0, 0, 0},
        {"/volume99999999999", 0, 0, 0},
        {"/home/x", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const NumCase &c : cases) {
        SCOPED_TRACE(c.path);
        KEST_VOLUME_NUM out = {-5, -5};
        ASSERT_EQ(KESTVolumePathNumParse(c.path, &out), c.result);
        if (c.result == 1) {
            EXPECT_EQ(out.number, c.number);
            EXPECT_EQ(out.type, c.type);
        } else {
            EXPECT_EQ(out.number, -5);
            EXPECT_EQ(out.type, -5);
        }
    }
}

// Bad arguments give -1, apart from the 0 of an unsupported path, so a caller must not treat the
// result as a plain yes or no.
TEST(VolumePathNumParse, MissingArgumentsAreBadParameters)
{
    KEST_VOLUME_NUM out;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTVolumePathNumParse(nullptr, &out), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTVolumePathNumParse("/volume1", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
