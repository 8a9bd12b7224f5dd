// The BIOS device: the kernel's driver for a character device, the
// simulation for a regular file.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "plat_bios.h"
#include "plat_bios_sim.h"

namespace {

constexpr const char *kDevice = "/dev/kestbios";

int SupportKind(int fd)
{
    int kind = -1;
    return PlatBiosIoctl(fd, KEST_BIOS_EBOX_SUPPORT_GET, &kind) == 0 ? kind : -errno;
}

}  // namespace

TEST(BiosSim, AnswersCountsAndFaults)
{
    ASSERT_EQ(kest::biossim::Create(kDevice), 0);
    int fd = PlatBiosOpen(kDevice);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SupportKind(fd), 0);  // nothing set: zeros
    ASSERT_EQ(kest::biossim::SetAnswer(kDevice, "ebox-support", 2), 0);
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"ebox-support", 3, EIO}, {"open", 2, EACCES}}), 0);
    EXPECT_EQ(SupportKind(fd), 2);
    EXPECT_EQ(SupportKind(fd), -EIO);
    EXPECT_EQ(SupportKind(fd), 2);
    errno = 0;
    EXPECT_EQ(PlatBiosOpen(kDevice), -1);
    EXPECT_EQ(errno, EACCES);
    // The driver knows no other request.
    int other = 0;
    EXPECT_EQ(PlatBiosIoctl(fd, _IOR('K', 99, int), &other), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(fd);
    EXPECT_EQ(kest::biossim::Calls(kDevice, "ebox-support"), 4u);
    EXPECT_EQ(kest::biossim::Calls(kDevice, "open"), 2u);
    std::vector<uint8_t> stored = kest::biossim::Stored(kDevice, "ebox-support");
    int32_t value = 0;
    ASSERT_EQ(stored.size(), sizeof value);
    memcpy(&value, stored.data(), sizeof value);
    EXPECT_EQ(value, 2);
}

TEST(BiosSim, ACharacterDeviceIsTheKernels)
{
    int fd = PlatBiosOpen("/dev/null");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    // What the kernel itself answers: ENOTTY, or under the emulator, which
    // passes on only the ioctls it knows, ENOSYS.
    int kind = -1;
    ASSERT_EQ(ioctl(fd, KEST_BIOS_EBOX_SUPPORT_GET, &kind), -1);
    const int kernels = errno;
    EXPECT_TRUE(kernels == ENOTTY || kernels == ENOSYS) << strerror(kernels);
    EXPECT_EQ(SupportKind(fd), -kernels);
    close(fd);
    errno = 0;
    EXPECT_EQ(PlatBiosOpen("/dev/no-such-bios"), -1);
    EXPECT_EQ(errno, ENOENT);
}
