// The MTD calls on the simulated boot flash.

#include <cstring>
#include <gtest/gtest.h>
#include <syslog.h>

#include "qlib_err.h"
#include "support/updater/flash_fixture.h"
#include "support/harness/syslog_capture.h"
#include "updt_mtd.h"

using kest::test::BootFlash;
using kest::test::BuildFlash;
using kest::test::DirectoryOf;
using kest::test::EncodeFisDirectory;
using kest::test::FisEntry;
using kest::test::FlashLayout;
using kest::test::ReadFlash;
using kest::test::SyslogHas;
using kest::test::SyslogLike;

namespace {

// Blocks of the six partitions; mtd1 is the kernel.
const std::vector<uint32_t> kBlocks = {2, 4, 4, 1, 1, 1};

// Copies the records' raw bytes into a string and runs the fixture's decoder over them, so that
// what the call copied out can be compared as FisEntry values. This holds only while FIS_DIR_ENTRY
// has the layout of an entry on the flash, 256 bytes each.
std::vector<FisEntry> Decode(const std::vector<FIS_DIR_ENTRY> &entries)
{
    std::string bytes(reinterpret_cast<const char *>(entries.data()),
                      entries.size() * sizeof(FIS_DIR_ENTRY));
    return kest::test::DecodeFisDirectory(bytes);
}

TEST(MtdDirectory, ReadsEntriesUpToTheErasedOne)
{
    FlashLayout layout = BootFlash(kBlocks);
    std::vector<FisEntry> six = DirectoryOf(layout);
    // Sixteen entries of 256 bytes make 4096 bytes, the whole 0x1000-byte block of mtd5, so the
    // reader reaches the end of the device before it meets an erased entry.
    std::vector<FisEntry> sixteen(16, six[0]);  // a directory block without an end
    struct Case {
        const char *what;
        std::string directory;
        int entries;
    } cases[] = {
        {"erased at once", "", 0},
        {"six entries", EncodeFisDirectory(six), 6},
        {"only the first byte of an entry tells it is erased",
         EncodeFisDirectory({six[0]}) + "\xFF" + std::string(255, '\0'), 1},
        {"the device ends without an erased entry", EncodeFisDirectory(sixteen), -1},
    };
    for (const auto &c : cases) {
        layout.parts[5].data = c.directory;
        // A case without directory bytes gets 256 bytes of 0xFF, the size of one entry, so the
        // very first entry reads as erased.
        if (c.directory.empty()) {
            layout.parts[5].data = std::string(256, '\xFF');
        }
        BuildFlash(layout);
        // Starts at a value that no successful call gives, so a call that leaves the output
        // untouched fails the check below.
        int bytes = -7;
        // With no buffer and size 0 the call just counts: it returns the number of entries and
        // stores their total size in bytes.
        int count = KESTMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &bytes);
        EXPECT_EQ(count, c.entries) << c.what;
        // The message carries errno 0 because running out of device is a short read, not a failed
        // system call. The byte count is not checked after a failure.
        if (c.entries < 0) {
            EXPECT_TRUE(SyslogLike(LOG_ERR,
                                   "KESTMTDGetPartitionInfo(%d): failed to read from "
                                   "/dev/mtd5(errno = 0)"));
            continue;
        }
        EXPECT_EQ(bytes, 256 * c.entries) << c.what;
        // The spare slot keeps the buffer pointer valid when there are no entries: an empty vector
        // may give a null pointer, and a null buffer with size 256 is a parameter error.
        std::vector<FIS_DIR_ENTRY> copy(static_cast<size_t>(c.entries) + 1);
        int copied = -7;
        ASSERT_EQ(KESTMTDGetPartitionInfo("/dev/mtd5", copy.data(), 256 * c.entries + 256, &copied),
                  c.entries)
            << c.what;
        EXPECT_EQ(copied, bytes);
        // Drops the spare slot, which holds no entry of the directory and would otherwise be
        // decoded too.
        copy.resize(static_cast<size_t>(c.entries));
        EXPECT_EQ(Decode(copy), kest::test::DecodeFisDirectory(c.directory)) << c.what;
    }
}

TEST(MtdDirectory, CopyNeedsRoomForEveryEntry)
{
    BuildFlash(BootFlash(kBlocks));
    std::vector<FIS_DIR_ENTRY> copy(6);
    int bytes = 0;
    // Six entries take 6 * 256 = 1536 bytes. One byte less fails as a whole instead of returning
    // five entries, and exactly 1536 is enough, so the erased entry at the end needs no room.
    EXPECT_EQ(KESTMTDGetPartitionInfo("/dev/mtd5", copy.data(), 1535, &bytes), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "KESTMTDGetPartitionInfo(%d): not enough memory"));
    EXPECT_EQ(KESTMTDGetPartitionInfo("/dev/mtd5", copy.data(), 1536, &bytes), 6);
    EXPECT_EQ(Decode(copy), DirectoryOf(BootFlash(kBlocks)));
}

TEST(MtdDirectory, BadArgumentsAndMissingDevices)
{
    BuildFlash(BootFlash(kBlocks));
    FIS_DIR_ENTRY entry;
    int bytes = 0;
    // Each row breaks one rule: there must be a device, there must be a place for the byte count,
    // and buffer and size must be given together or both left out.
    struct Case {
        const char *device;
        void *buffer;
        int size;
        int *bytes;
    } bad[] = {
        {nullptr, nullptr, 0, &bytes},
        {"/dev/mtd5", nullptr, 0, nullptr},
        {"/dev/mtd5", &entry, 0, &bytes},
        {"/dev/mtd5", nullptr, 256, &bytes},
    };
    for (const auto &c : bad) {
        // Cleared for each row, or the code left by the row before would satisfy the check even if
        // this call set none.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTMTDGetPartitionInfo(c.device, c.buffer, c.size, c.bytes), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "KESTMTDGetPartitionInfo(%d): parameter error"));

    // The fixture has six partitions, mtd0 to mtd5, so mtd9 does not exist and opening it gives
    // errno 2, ENOENT.
    EXPECT_EQ(KESTMTDGetPartitionInfo("/dev/mtd9", nullptr, 0, &bytes), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "KESTMTDGetPartitionInfo(%d): fail to open mtd device, errno = 2"));
    mtd_info_user info;
    EXPECT_EQ(KESTMTDGetDeviceInfo("/dev/mtd9", &info, sizeof info), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "KESTMTDGetDeviceInfo(%d): fail to open mtd device, errno = 2"));
    EXPECT_EQ(KESTMTDErasePartition("/dev/mtd9"), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "KESTMTDErasePartition(%d): fail to open mtd device "
                           "/dev/mtd9, errno = 2"));
    EXPECT_EQ(KESTMTDModifyPartitionSize("/dev/mtd9", 0, 0), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "KESTMTDModifyPartitionSize(%d): fail to open mtd device "
                           "/dev/mtd9, errno = 2"));
}

TEST(MtdDevice, GeometryFillsTheRecordAndClearsTheRest)
{
    BuildFlash(BootFlash(kBlocks));
    unsigned char buffer[40];
    // The buffer is larger than the record and filled with a pattern, so a zero in its last byte
    // shows that the call cleared the tail as well.
    memset(buffer, 0xAA, sizeof buffer);
    ASSERT_EQ(KESTMTDGetDeviceInfo("/dev/mtd1", buffer, sizeof buffer), 0);
    mtd_info_user info;
    memcpy(&info, buffer, sizeof info);
    EXPECT_EQ(info.size, 4u * 0x1000);
    EXPECT_EQ(info.erasesize, 0x1000u);
    EXPECT_EQ(buffer[39], 0);
    // One byte less than the 32 of mtd_info_user is refused, not filled in part.
    EXPECT_EQ(KESTMTDGetDeviceInfo("/dev/mtd1", buffer, 31), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "KESTMTDGetDeviceInfo(%d): parameter error"));
}

TEST(MtdDevice, EraseNeedsUnlockAndLeavesTheWholePartitionErased)
{
    // A fill of 1.0 leaves no erased bytes at the end of a partition, so an erase that ran into
    // mtd0 or mtd2 would show in the comparisons below.
    FlashLayout layout = BootFlash(kBlocks, 1.0);
    BuildFlash(layout);
    // On locked flash the erase fails with errno 30, EROFS. The call does not unlock by itself, so
    // the caller has to do it first.
    EXPECT_EQ(KESTMTDErasePartition("/dev/mtd1"), -1) << "the fixture's flash is locked";
    EXPECT_TRUE(SyslogHas(LOG_ERR, "Could not erase MTD device: /dev/mtd1, errno = 30\n"));

    ASSERT_EQ(KESTMTDUnlock("/dev/mtd1"), 0);
    ASSERT_EQ(KESTMTDErasePartition("/dev/mtd1"), 0);
    auto flash = ReadFlash();
    EXPECT_EQ(flash.Device("/dev/mtd1"), std::string(4 * 0x1000, '\xFF'));
    EXPECT_EQ(flash.Device("/dev/mtd0"), layout.parts[0].data) << "the neighbours stay";
    EXPECT_EQ(flash.Device("/dev/mtd2"), layout.parts[2].data);
}

TEST(MtdDevice, OnlyLockValueOneLocks)
{
    // The value is not a plain truth test: 2 and -1 are not zero, yet they unlock.
    struct Case {
        int lock;
        bool locked;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto &c : cases) {
        FlashLayout layout = BootFlash(kBlocks);
        // The flash starts in the state opposite to the expected one, so a call that does nothing
        // cannot pass.
        layout.locked = !c.locked;
        BuildFlash(layout);
        ASSERT_EQ(KESTMTDILock("/dev/mtd2", c.lock), 0) << c.lock;
        auto locked = ReadFlash().flash.locked;
        // mtd2 holds blocks 6 to 9; the rest keep the fixture's state.
        for (size_t block = 0; block < locked.size(); ++block) {
            bool inside = block >= 6 && block < 10;
            EXPECT_EQ(locked[block], inside ? c.locked : !c.locked) << c.lock << " " << block;
        }
    }
}

TEST(MtdDevice, FailuresOfTheDriverAreLogged)
{
    BuildFlash(BootFlash(kBlocks));
    // Each fault strikes once. The first unlock stops at the geometry query and leaves the second
    // fault waiting, the next one gets past the query and fails in the unlock itself, and the
    // third finds no fault left. Errno 5 is EIO.
    ASSERT_EQ(kest::flashsim::SetFaults("/dev",
                                        {{"getinfo", "/dev/mtd1", 1}, {"unlock", "/dev/mtd1", 1}}),
              0);
    EXPECT_EQ(KESTMTDUnlock("/dev/mtd1"), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "KESTMTDILock(%d): Could not get MTD device info for "
                           "/dev/mtd1, errno = 5"));
    EXPECT_EQ(KESTMTDUnlock("/dev/mtd1"), -1);
    EXPECT_TRUE(SyslogHas(LOG_ERR, "Could not lock/unlock MTD device: /dev/mtd1, errno = 5\n"));
    EXPECT_EQ(KESTMTDUnlock("/dev/mtd1"), 0);
}

TEST(MtdVendor, MovesAPartitionAndRewritesItsEntry)
{
    FlashLayout layout = BootFlash(kBlocks, 1.0);
    BuildFlash(layout);
    // The kernel takes the ramdisk's first block.
    ASSERT_EQ(KESTMTDModifyPartitionSize("/dev/mtd1", layout.base + 0x2000, 5 * 0x1000), 0);
    // The resize does not touch the directory, so the new size has to be written to the kernel's
    // entry by a second call.
    KEST_MTD_FIS_ENTRY entry{"zImage", layout.base + 0x2000, 5 * 0x1000, 0x4321};
    ASSERT_EQ(KESTMTDModifyFISEntry("/dev/mtd5", &entry), 0);

    // Resizing moves the border, not the data: mtd1 now shows its old four blocks followed by the
    // first 0x1000 bytes of the ramdisk.
    auto flash = ReadFlash();
    EXPECT_EQ(flash.Device("/dev/mtd1"),
              layout.parts[1].data + layout.parts[2].data.substr(0, 0x1000));
    // Just the entry named in the call changes. The ramdisk's entry keeps its old start and size.
    std::vector<FisEntry> expected = DirectoryOf(layout);
    expected[1].size = 5 * 0x1000;
    expected[1].dataLength = 0x4321;
    EXPECT_EQ(flash.directory, expected);

    // A start one byte off a block border is refused with errno 22, EINVAL.
    EXPECT_EQ(KESTMTDModifyPartitionSize("/dev/mtd1", layout.base + 1, 0x1000), -1);
    EXPECT_TRUE(
        SyslogHas(LOG_ERR, "Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 22\n"));
    KEST_MTD_FIS_ENTRY unknown{"kestcfg", 0, 0, 0};
    EXPECT_EQ(KESTMTDModifyFISEntry("/dev/mtd5", &unknown), -1);
    EXPECT_TRUE(SyslogHas(LOG_ERR,
                          "KESTMTDModifyFISEntry: Failed to set the mtd info of "
                          "/dev/mtd5 by ioctl, errno = 2\n"));
    // Neither failed call may have altered the directory written before.
    EXPECT_EQ(ReadFlash().directory, expected);
}

}  // namespace
