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

// Drives the BIOS calls against a regular file standing in for the device node, and once against a
// real character device. Create makes the simulated device, SetAnswer, SetFaults and
// SetSuperioRegister prepare it, and PlatBiosOpen and PlatBiosIoctl are then checked both by their
// results and by what Calls, Stores, Stored and Events recorded. This state belongs to the path
// and not to a descriptor, so a knob set after the open still acts on the open descriptor.
// Creating the device again clears the journal, the register and the stored table.
constexpr const char *kDevice = "/dev/kestbios";

// Folds the result and errno into one number, so a single comparison checks both: the kind on
// success, the negated errno on failure.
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
    // Faults count calls from Create, not from here: the read above was call 1, so of the three
    // reads below (calls 2, 3 and 4) the middle one fails. The open above was likewise the first,
    // so the next is refused.
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"ebox-support", 3, EIO}, {"open", 2, EACCES}}),
              0);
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
    // Refused calls count too: four reads with one fault, two opens with one refusal.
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
    // Kept at once, because later calls may overwrite errno.
    const int kernels = errno;
    EXPECT_TRUE(kernels == ENOTTY || kernels == ENOSYS) << strerror(kernels);
    EXPECT_EQ(SupportKind(fd), -kernels);
    close(fd);
    errno = 0;
    EXPECT_EQ(PlatBiosOpen("/dev/no-such-bios"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(BiosSim, ThePowerCallsActAsTheHardwareDoes)
{
    ASSERT_EQ(kest::biossim::Create(kDevice), 0);
    ASSERT_EQ(kest::biossim::SetAnswer(kDevice, "eup-state", 7), 0);
    ASSERT_EQ(kest::biossim::SetSuperioRegister(kDevice, 0x21), 0);
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"power-on-table", 2, EIO}, {"event", 1, EBUSY}}),
              0);
    int fd = PlatBiosOpen(kDevice);
    ASSERT_GE(fd, 0);

    // The state is the call's result; the argument is not used.
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_EUP_STATE_GET, nullptr), 7);

    uint8_t table[308] = {};
    table[0] = 1;
    table[8] = 30;
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_POWER_ON_TABLE_SET, table), 0);
    // Byte 8 tells the two writes apart: a stored 30 shows that the refused 45 never reached the
    // table.
    table[8] = 45;
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_POWER_ON_TABLE_SET, table), -1);  // the knob
    EXPECT_EQ(errno, EIO);
    std::vector<uint8_t> stored = kest::biossim::Stored(kDevice, "power-on-table");
    ASSERT_EQ(stored.size(), sizeof table);
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[8], 30) << "a failed write stores nothing";
    EXPECT_EQ(kest::biossim::Stores(kDevice, "power-on-table"), 1u);
    EXPECT_EQ(kest::biossim::Calls(kDevice, "power-on-table"), 2u);

    // Only the EuP register is reachable.
    const struct {
        unsigned long request;
        uint8_t record[3];
        int result;
        uint8_t after[3];
        int byte;  // the register's, after the call
    } registers[] = {
        {KEST_BIOS_SUPERIO_READ, {4, 0xFA, 0}, 0, {4, 0xFA, 0x21}, 0x21},
        {KEST_BIOS_SUPERIO_WRITE, {4, 0xFA, 0x33}, 0, {4, 0xFA, 0x33}, 0x33},
        {KEST_BIOS_SUPERIO_READ, {4, 0xFA, 0}, 0, {4, 0xFA, 0x33}, 0x33},
        {KEST_BIOS_SUPERIO_READ, {4, 0xFB, 9}, -EINVAL, {4, 0xFB, 9}, 0x33},
        {KEST_BIOS_SUPERIO_WRITE, {5, 0xFA, 9}, -EINVAL, {5, 0xFA, 9}, 0x33},
    };
    // The rows share one register and depend on their order: it starts at 0x21, the write makes it
    // 0x33, and the refused rows must leave it there.
    for (const auto &c : registers) {
        uint8_t record[3] = {c.record[0], c.record[1], c.record[2]};
        int result = PlatBiosIoctl(fd, c.request, record);
        EXPECT_EQ(result == 0 ? 0 : -errno, c.result);
        EXPECT_EQ(std::vector<uint8_t>(record, record + 3),
                  std::vector<uint8_t>(c.after, c.after + 3));
        EXPECT_EQ(kest::biossim::SuperioRegister(kDevice), c.byte);
    }

    uint8_t event[136] = {};
    event[0] = 0x00;
    event[1] = 0x57;                                                // 0x5700
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_EVENT_SEND, event), -1);  // the knob
    EXPECT_EQ(errno, EBUSY);
    event[4] = 2;
    memcpy(event + 8, "ab", 2);
    event[135] = 1;
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_EVENT_SEND, event), 0);
    // The text takes bytes 8 to 134, right up to the flag in byte 135, so no zero ends it. Byte 4
    // still says 2, yet 127 characters are expected back: the room bounds the text, not the length
    // field.
    memset(event + 8, 'x', 127);  // a text that fills its room
    EXPECT_EQ(PlatBiosIoctl(fd, KEST_BIOS_EVENT_SEND, event), 0);
    close(fd);
    std::vector<kest::biossim::Event> events = kest::biossim::Events(kDevice);
    // Three sends but two events, as the refused one is not journalled.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 0x5700);
    EXPECT_EQ(events[0].length, 2);
    EXPECT_EQ(events[0].text, "ab");
    EXPECT_EQ(events[0].uartFlag, 1);
    EXPECT_EQ(events[1].text, std::string(127, 'x'));

    ASSERT_EQ(kest::biossim::Create(kDevice), 0);
    EXPECT_TRUE(kest::biossim::Events(kDevice).empty()) << "a new device has no journal";
    EXPECT_EQ(kest::biossim::SuperioRegister(kDevice), 0);
    EXPECT_TRUE(kest::biossim::Stored(kDevice, "power-on-table").empty());
}
