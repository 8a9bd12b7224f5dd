// The size of a disk: a block device's, or a disk image's length.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "plat_block.h"
#include "sandbox/mounts.h"
#include "support/disk_fixture.h"

namespace {

uint64_t SizeOf(const std::string &path, int *error)
{
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    uint64_t bytes = 7;
    errno = 0;
    int result = PlatDeviceSizeGet(fd, &bytes);
    *error = result == 0 ? 0 : errno;
    close(fd);
    return bytes;
}

TEST(DeviceSize, OfABlockDeviceAndOfADiskImage)
{
    constexpr uint64_t kFiveGiB = 5ull << 30;
    kest::test::MakeDiskImage("/images/sdb.img", kFiveGiB);
    kest::sandbox::LoopDevice loop("/images/sdb.img", "/dev/sdb");
    kest::test::MakeDiskImage("/dev/sdc", kFiveGiB + 512);
    int error = -1;
    EXPECT_EQ(SizeOf("/dev/sdb", &error), kFiveGiB);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(SizeOf("/dev/sdc", &error), kFiveGiB + 512);
    EXPECT_EQ(error, 0);
    // Neither a block device nor a file: the block layer's refusal.
    EXPECT_EQ(SizeOf("/dev/null", &error), 7u);
    EXPECT_EQ(error, ENOTTY);
}

}  // namespace
