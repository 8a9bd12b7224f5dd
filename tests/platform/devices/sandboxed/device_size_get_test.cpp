// The size of a disk: a block device's, or a disk image's length, by either
// of the block layer's size calls.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "plat_block.h"
#include "plat_block_sim.h"
#include "sandbox/mounts.h"
#include "support/storage/disk_fixture.h"

namespace {

struct Size {
    int result;
    uint64_t value;
    int error;
};

Size Measure(const std::string &path, int (*call)(int, uint64_t *))
{
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    uint64_t value = 7;
    errno = 0;
    int result = call(fd, &value);
    Size size{result, value, result == 0 ? 0 : errno};
    close(fd);
    return size;
}

TEST(DeviceSize, OfABlockDeviceAndOfADiskImage)
{
    constexpr uint64_t kFiveGiB = 5ull << 30;
    kest::test::MakeDiskImage("/images/sdb.img", kFiveGiB);
    kest::sandbox::LoopDevice loop("/images/sdb.img", "/dev/sdb");
    kest::test::MakeDiskImage("/dev/sdc", kFiveGiB + 512);
    struct Case {
        const char *path;
        Size bytes;
        Size sectors;
    } cases[] = {
        {"/dev/sdb", {0, kFiveGiB, 0}, {0, kFiveGiB / 512, 0}},
        {"/dev/sdc", {0, kFiveGiB + 512, 0}, {0, kFiveGiB / 512 + 1, 0}},
        // Neither a block device nor a file: the block layer's refusal.
        {"/dev/null", {-1, 7, ENOTTY}, {-1, 7, ENOTTY}},
    };
    for (bool marked : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.path) + (marked ? " marked" : ""));
            Size bytes = Measure(c.path, PlatDeviceSizeGet);
            Size sectors = Measure(c.path, PlatDeviceSectorsGet);
            // A marked device answers 0 bytes; its sectors stay.
            uint64_t wantBytes = marked && c.bytes.result == 0 ? 0 : c.bytes.value;
            EXPECT_EQ(bytes.result, c.bytes.result);
            EXPECT_EQ(bytes.value, wantBytes);
            EXPECT_EQ(bytes.error, c.bytes.error);
            EXPECT_EQ(sectors.result, c.sectors.result);
            EXPECT_EQ(sectors.value, c.sectors.value);
            EXPECT_EQ(sectors.error, c.sectors.error);
        }
        ASSERT_EQ(kest::blocksim::MarkSize64Zero("/dev/sdb"), 0);
        ASSERT_EQ(kest::blocksim::MarkSize64Zero("/dev/sdc"), 0);
    }
}

}  // namespace
