// Partition numbers and partition names of disk names.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kest_disk.h"
#include "qlib_err.h"

namespace {

// The digits from the split onwards form the number: "sda10" splits at the 1 and gives 10. A name
// without such a digit is a whole disk and gives 0. A result of -1 can still leave text in the
// buffer, as with "sda99999999999", where the disk part is written before the number fails.
TEST(DiskPartitionNumGet, SplitsTheNameAtItsFirstDigitOneToNine)
{
    const struct {
        const char *name;
        // The size told to the call, at most the 32 bytes really there. "sda1" gets by with 4,
        // since "sda" and its terminator fit, but "sda" in 3 bytes is cut to "sd" and fails.
        int size;
        int number;
        const char *disk;
    } cases[] = {
        {"sda10", 32, 10, "sda"},
        {"sda", 32, 0, "sda"},
        {"md0", 32, 0, "md0"},  // a 0 stays in the disk part
        {"md2", 32, 2, "md"},
        {"sdga3", 32, 3, "sdga"},
        {"/dev/sdb5", 32, 5, "/dev/sdb"},
        {"kestboot1", 32, 1, "kestboot"},
        {"1abc", 32, -1, ""},
        {"sda", 3, -1, "sd"},  // the disk part cut to the buffer is not the whole name
        {"sda1", 4, 1, "sda"},
        {"sda99999999999", 32, -1, "sda"},  // no int holds it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char disk[32];
        // Leaves no terminator in the buffer, so the expected text must be ended by the call
        // itself.
        memset(disk, 'Z', sizeof disk);
        EXPECT_EQ(KESTDiskPartitionNumGet(c.name, disk, c.size), c.number);
        EXPECT_STREQ(disk, c.disk);
    }
}

// A size of 1 is refused like 0 and -1, as it has room for a terminator but no name.
TEST(DiskPartitionNumGet, RefusesMissingArgumentsAnEmptyNameAndTinyBuffers)
{
    char disk[8];
    const struct {
        const char *name;
        char *disk;
        int size;
    } cases[] = {
        {nullptr, disk, 8}, {"sda1", nullptr, 8}, {"", disk, 8},
        {"sda1", disk, 1},  {"sda1", disk, 0},    {"sda1", disk, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTDiskPartitionNumGet(c.name, c.disk, c.size), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}

// Unlike KESTDiskPartitionNumGet, a 0 also ends the disk part here, so "/dev/md0" becomes
// "/dev/md", and the result is a status, not the partition number.
TEST(DiskPartitionNumRemove, CutsThePathAtItsFirstDigit)
{
    const struct {
        const char *path;
        int size;
        int result;
        const char *disk;
    } cases[] = {
        {"/dev/sda1", 32, 0, "/dev/sda"},
        {"/dev/md0", 32, 0, "/dev/md"},
        {"sdb", 32, 0, "sdb"},
        {"/dev/sda12", 11, 0, "/dev/sda"},
        {"/dev/sda12", 10, -1, "untouched"},  // the whole path must fit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The preset text shows that a refused call writes nothing. "/dev/sda12" needs 11 bytes
        // with its terminator, so 10 fails although "/dev/sda" alone would fit.
        char disk[32] = "untouched";
        EXPECT_EQ(KESTDiskPartitionNumRemove(c.path, disk, c.size), c.result);
        EXPECT_STREQ(disk, c.disk);
    }
    char disk[8];
    EXPECT_EQ(KESTDiskPartitionNumRemove(nullptr, disk, sizeof disk), -1);
    EXPECT_EQ(KESTDiskPartitionNumRemove("sda1", nullptr, 8), -1);
}

// The disk may be given with or without "/dev/", and the partition number must be at least 1. The
// name and path calls must agree on success or failure for each row.
TEST(DiskDevicePartition, NamesAndPathsOfAPartition)
{
    const struct {
        const char *disk;
        int partNo;
        int result;
        const char *name;
        const char *path;
    } cases[] = {
        {"/dev/sdb", 5, 0, "sdb5", "/dev/sdb5"},
        {"sdb", 5, 0, "sdb5", "/dev/sdb5"},
        {"sdga", 12, 0, "sdga12", "/dev/sdga12"},
        {"kestboot", 1, -1, "", ""},
        {"/dev/kestboot", 2, -1, "", ""},
        {"sdb", 0, -1, "", ""},
        {"sdb", -3, -1, "", ""},
        // A name that is no single entry of /dev.
        {"../sdb", 1, -1, "", ""},
        {"/dev/../sdb", 1, -1, "", ""},
        {"..", 1, -1, "", ""},
        {"", 1, -1, "", ""},
        {"sdaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, -1, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.partNo));
        char name[32] = "";
        char path[32] = "";
        EXPECT_EQ(KESTDiskDevicePartitionNameGet(c.disk, c.partNo, name, sizeof name), c.result);
        EXPECT_EQ(KESTDiskDevicePartitionPathGet(c.disk, c.partNo, path, sizeof path), c.result);
        // The texts are compared for successful rows only; a failing row checks just the result.
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(path, c.path);
        }
    }
}

TEST(DiskDevicePartition, ANameThatDoesNotFitIsNotCut)
{
    // "sdb12" has 5 characters and needs 6 bytes with its terminator, one more than here.
    char name[5];
    EXPECT_EQ(KESTDiskDevicePartitionNameGet("sdb", 12, name, sizeof name), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    // "/dev/sdb12" needs 11 bytes and fails, while "/dev/sdb1" needs exactly these 10. The array
    // starts without a value, so the empty string after the failure is written by the call.
    char path[10];
    EXPECT_EQ(KESTDiskDevicePartitionPathGet("sdb", 12, path, sizeof path), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(KESTDiskDevicePartitionPathGet("sdb", 1, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/sdb1");
    EXPECT_EQ(KESTDiskDevicePartitionNameGet("sdb", 1, nullptr, 8), -1);
    EXPECT_EQ(KESTDiskDevicePartitionNameGet("sdb", 1, name, 0), -1);
    EXPECT_EQ(KESTDiskDevicePartitionNameGet(nullptr, 1, name, sizeof name), -1);
}

}  // namespace
