// The simulated NOR flash on device files in a private folder.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/harness/scratch_dir.h"
#include "plat_flash_sim.h"
#include "plat_mtd.h"

namespace flashsim = kest::flashsim;

namespace {

// Blocks of 16 bytes keep the whole flash at 80 bytes, small enough to compare in full. kBase is
// the address of the flash's first byte: geometry requests use absolute addresses, while partition
// offsets and erase ranges do not include it.
constexpr uint32_t kBlock = 16;
constexpr uint32_t kBase = 0xF4000000;

// Reads the device file directly, not through the PlatMtd calls, so it shows what an outside
// program would see. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string &path)
{
    std::string content;
    int fd = open(path.c_str(), O_RDONLY);
    char chunk[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;) {
        content.append(chunk, static_cast<size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    return content;
}

// Writes the device file directly, as an outside program would. Without truncate, the bytes beyond
// the content stay as they were.
void Overwrite(const std::string &path, const std::string &content, bool truncate)
{
    int fd = open(path.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

// Three partitions: a (2 blocks of 'a'), b (2 blocks, erased), c (1 block
// holding a flash-image directory of two entries).
class FlashSim : public testing::Test {
protected:
    // The image is 80 bytes: a covers offsets 0 to 31, b 32 to 63 and c 64 to 79. Lock flags are
    // kept per erase block of the whole flash, hence five.
    void SetUp() override
    {
        flashsim::Flash flash;
        flash.base = kBase;
        flash.eraseSize = kBlock;
        flash.image.assign(5 * kBlock, 0xFF);
        std::fill_n(flash.image.begin(), 2 * kBlock, 'a');
        flash.locked.assign(5, false);
        flash.partitions = {{Dev("a"), 0, 2 * kBlock},
                            {Dev("b"), 2 * kBlock, 2 * kBlock},
                            {Dev("c"), 4 * kBlock, kBlock}};
        ASSERT_EQ(flashsim::Create(flash), 0);
    }

    std::string Dev(const std::string &name) const { return dir_ + "/" + name; }

    // Loads the state from the folder anew on each call, so a copy taken earlier does not follow
    // later operations.
    flashsim::Flash Now() const
    {
        flashsim::Flash flash;
        EXPECT_EQ(flashsim::Load(dir_, flash), 0);
        return flash;
    }

    // The offset counts from the start of the flash, not of a partition: b's first byte is at 32.
    // The range must lie within the image, as it is not checked here.
    std::string Bytes(uint32_t from, uint32_t size) const
    {
        auto image = Now().image;
        return std::string(image.begin() + from, image.begin() + from + size);
    }

    // Opens the device for every request, so each call also adds an open to the journal. errno is
    // saved across the close because callers check it afterwards. A failed open also returns -1,
    // so a test has to look at errno to tell the two apart.
    int Ioctl(const std::string &device, unsigned long request, void *argument)
    {
        int fd = PlatMtdOpen(device.c_str(), O_RDWR);
        if (fd < 0) {
            return -1;
        }
        int result = PlatMtdIoctl(fd, request, argument);
        int saved = errno;
        PlatMtdClose(fd);
        errno = saved;
        return result;
    }

    ssize_t WriteAt(const std::string &device, uint32_t skip, const std::string &data)
    {
        int fd = PlatMtdOpen(device.c_str(), O_RDWR);
        if (fd < 0) {
            return -1;
        }
        // Reading moves the file position: a skip of 16 puts the write at the start of the second
        // block.
        if (skip > 0) {
            std::vector<char> buffer(skip);
            PlatMtdRead(fd, buffer.data(), skip);
        }
        ssize_t result = PlatMtdWrite(fd, data.data(), data.size());
        int saved = errno;
        PlatMtdClose(fd);
        errno = saved;
        return result;
    }

    // Members are initialised in the order they are declared, so scratch_ must stay before dir_,
    // which asks it for the path.
    kest::test::ScratchDir scratch_{"flashsim"};
    const std::string dir_ = scratch_.Path();
};

TEST_F(FlashSim, DeviceFilesHoldTheirWindows)
{
    EXPECT_EQ(Slurp(Dev("a")), std::string(2 * kBlock, 'a'));
    EXPECT_EQ(Slurp(Dev("b")), std::string(2 * kBlock, '\xFF'));

    mtd_info_user info{};
    int fd = PlatMtdOpen(Dev("b").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(PlatMtdIoctl(fd, MEMGETINFO, &info), 0);
    EXPECT_EQ(info.size, 2 * kBlock);
    EXPECT_EQ(info.erasesize, kBlock);
    EXPECT_EQ(info.type, MTD_NORFLASH);
    erase_info_user range{0, kBlock};
    EXPECT_EQ(PlatMtdIoctl(fd, MEMERASE, &range), -1) << "erase needs write access";
    EXPECT_EQ(errno, EPERM);
    PlatMtdClose(fd);
}

TEST_F(FlashSim, WritesOnlyClearBitsAndEraseSetsThemAgain)
{
    // 'a' is 0x61; writing 'A' (0x41) only clears a bit, 'c' (0x63) needs one set.
    EXPECT_EQ(WriteAt(Dev("a"), 0, "A"), 1);
    // NOR can only turn ones into zeros, so the stored byte is the old one ANDed with the new:
    // 0x61 & 0x63 is 0x61, and the 'a' stays although the write reports EIO.
    EXPECT_EQ(WriteAt(Dev("a"), 1, "c"), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Bytes(0, 3), "Aaa") << "the failed write stores only what NOR can";
    ASSERT_EQ(flashsim::Violations(dir_).size(), 1u);
    EXPECT_NE(flashsim::Violations(dir_)[0].find("write without erase"), std::string::npos);

    // Start and length count from the partition's start. This erases a's second block only, so the
    // first keeps "Aaa" and its thirteen further bytes.
    erase_info_user range{kBlock, kBlock};
    ASSERT_EQ(Ioctl(Dev("a"), MEMERASE, &range), 0);
    EXPECT_EQ(Bytes(0, 2 * kBlock),
              std::string("Aaa") + std::string(kBlock - 3, 'a') + std::string(kBlock, '\xFF'));
    EXPECT_EQ(WriteAt(Dev("a"), kBlock, "c"), 1);
    EXPECT_EQ(Slurp(Dev("a")).substr(kBlock, 2), "c\xFF");
}

TEST_F(FlashSim, RangesAreCheckedAgainstThePartition)
{
    // Partition a is 32 bytes long. The first erase would end at 48, as would the lock; the other
    // two break the rule that start and length are whole blocks of 16.
    struct Case {
        const char *what;
        unsigned long request;
        erase_info_user range;
        int error;
    } cases[] = {
        {"erase past the end", MEMERASE, {kBlock, 2 * kBlock}, EINVAL},
        {"erase of half a block", MEMERASE, {0, kBlock / 2}, EINVAL},
        {"unaligned erase", MEMERASE, {1, kBlock}, EINVAL},
        {"lock past the end", MEMLOCK, {0, 3 * kBlock}, EINVAL},
    };
    for (const auto &c : cases) {
        erase_info_user range = c.range;
        EXPECT_EQ(Ioctl(Dev("a"), c.request, &range), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    // The skip reads all 16 bytes of c, which leaves the position at its end with no room for
    // another byte.
    EXPECT_EQ(WriteAt(Dev("c"), kBlock, "x"), -1) << "write at the end";
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(Bytes(0, 2 * kBlock), std::string(2 * kBlock, 'a'));
}

TEST_F(FlashSim, LockedBlocksRefuseEraseAndWrite)
{
    erase_info_user whole{0, 2 * kBlock};
    ASSERT_EQ(Ioctl(Dev("b"), MEMLOCK, &whole), 0);
    EXPECT_EQ(Ioctl(Dev("b"), MEMERASE, &whole), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(WriteAt(Dev("b"), 0, "x"), -1);
    EXPECT_EQ(errno, EROFS);
    // This goes round the PlatMtd calls and reaches the file itself. The text must show neither in
    // the loaded flash nor, afterwards, in the file.
    Overwrite(Dev("b"), "outside", false);
    EXPECT_EQ(Bytes(2 * kBlock, 7), std::string(7, '\xFF')) << "locked against dd as well";
    EXPECT_NE(flashsim::Violations(dir_).at(0).find("locked"), std::string::npos);
    EXPECT_EQ(Slurp(Dev("b")), std::string(2 * kBlock, '\xFF')) << "the file shows the flash";

    ASSERT_EQ(Ioctl(Dev("b"), MEMUNLOCK, &whole), 0);
    EXPECT_EQ(WriteAt(Dev("b"), 0, "x"), 1);
    auto locked = Now().locked;
    EXPECT_EQ(locked, std::vector<bool>(5, false));
}

TEST_F(FlashSim, OutsideWritesAreTakenInByEveryView)
{
    // b grows over c's block: the two windows overlap there.
    KEST_MTD_PART_SIZE grown{kBase + 2 * kBlock, 3 * kBlock};
    // b now covers offsets 32 to 79, and c still covers 64 to 79, so the last block belongs to
    // both windows.
    ASSERT_EQ(Ioctl(Dev("b"), KEST_MTD_SET_PART_SIZE, &grown), 0);
    EXPECT_EQ(Slurp(Dev("b")).size(), 3 * kBlock);

    // As dd does: truncate, then write less than the whole window.
    Overwrite(Dev("b"), std::string(2 * kBlock, 'b') + "shared", true);
    auto flash = Now();
    EXPECT_EQ(std::string(flash.image.begin() + 4 * kBlock, flash.image.begin() + 4 * kBlock + 6),
              "shared");
    EXPECT_EQ(Slurp(Dev("c")).substr(0, 6), "shared");
    EXPECT_EQ(Slurp(Dev("b")).size(), 3 * kBlock) << "the device keeps its size";
    // The blocks were erased, so these writes only had to clear bits and break no rule.
    EXPECT_TRUE(flashsim::Violations(dir_).empty());
}

TEST_F(FlashSim, GeometryMovesAPartitionInsideTheFlash)
{
    // Only the window moves, not the data: a now shows the second block, which was filled with 'a'
    // as well.
    KEST_MTD_PART_SIZE moved{kBase + kBlock, kBlock};
    ASSERT_EQ(Ioctl(Dev("a"), KEST_MTD_SET_PART_SIZE, &moved), 0);
    EXPECT_EQ(Slurp(Dev("a")), std::string(kBlock, 'a'));
    EXPECT_EQ(Now().partitions[0].offset, kBlock);

    // In order: before the flash, an unaligned start, a size that is not whole blocks, an end at
    // 96 of 80 bytes, and a size of zero.
    KEST_MTD_PART_SIZE bad[] = {{kBase - kBlock, kBlock},
                                {kBase + 1, kBlock},
                                {kBase, kBlock + 1},
                                {kBase + 4 * kBlock, 2 * kBlock},
                                {kBase, 0}};
    for (auto &geometry : bad) {
        EXPECT_EQ(Ioctl(Dev("a"), KEST_MTD_SET_PART_SIZE, &geometry), -1) << geometry.offset;
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST_F(FlashSim, EntryRewriteFindsTheNameInTheDirectory)
{
    // A flash of one directory device with room for 256-byte entries.
    flashsim::Flash flash;
    flash.base = kBase;
    flash.eraseSize = 256;
    flash.image.assign(3 * 256, 0xFF);
    // Each entry is 256 zero bytes with the name at its start. The lambda changes the image in
    // memory, so it has to be used before Create stores the flash.
    auto entry = [&](int at, const char *name) {
        std::fill_n(flash.image.begin() + at * 256, 256, 0);
        memcpy(flash.image.data() + at * 256, name, strlen(name));
    };
    entry(0, "RedBoot");
    entry(1, "FIS directory");
    flash.locked.assign(3, false);
    flash.partitions = {{Dev("dir"), 0, 3 * 256}};
    ASSERT_EQ(flashsim::Create(flash), 0);

    // The name differs from the stored one in case alone and must still match. The entry keeps its
    // stored spelling, as the last check on it shows.
    KEST_MTD_FIS_ENTRY update{"fis DIRECTORY", 0x11, 0x22, 0x33};
    ASSERT_EQ(Ioctl(Dev("dir"), KEST_MTD_SET_FIS_ENTRY, &update), 0);
    auto image = Now().image;
    uint32_t fields[5];
    // The second entry begins at 256 and its numbers follow the 16 bytes of the name, so they are
    // read from offset 272. The three values of the request land in fields 0, 2 and 4.
    memcpy(fields, image.data() + 256 + 16, sizeof fields);
    EXPECT_EQ(fields[0], 0x11u);
    EXPECT_EQ(fields[1], 0u) << "mem_base stays";
    EXPECT_EQ(fields[2], 0x22u);
    EXPECT_EQ(fields[4], 0x33u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(image.data() + 256)), "FIS directory");

    KEST_MTD_FIS_ENTRY missing{"zImage", 1, 2, 3};
    EXPECT_EQ(Ioctl(Dev("dir"), KEST_MTD_SET_FIS_ENTRY, &missing), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FlashSim, KnobsFailTheNthOperationAndTheJournalCountsThem)
{
    // Each knob names an operation, a device and which occurrence it strikes. The erase knob gives
    // no error number and yields EIO. Both write knobs count the same writes to b, so the first
    // comes out short and the second flipped.
    ASSERT_EQ(flashsim::SetFaults(dir_, {{"open", Dev("a"), 2, ENXIO},
                                         {"short-write", Dev("b"), 1},
                                         {"flip-write", Dev("b"), 2},
                                         {"erase", Dev("a"), 1}}),
              0);
    int first = PlatMtdOpen(Dev("a").c_str(), O_RDONLY);
    EXPECT_GE(first, 0);
    PlatMtdClose(first);
    EXPECT_EQ(PlatMtdOpen(Dev("a").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_GE(first = PlatMtdOpen(Dev("a").c_str(), O_RDONLY), 0);
    PlatMtdClose(first);

    EXPECT_EQ(WriteAt(Dev("b"), 0, "abcd"), 2) << "short";
    EXPECT_EQ(WriteAt(Dev("b"), 4, "abcd"), 4) << "flipped, but reported written";
    // The short write stored "ab" and left two erased bytes. In the second, 'c' (0x63) lost its
    // lowest bit and became 'b' (0x62), which only reading back reveals.
    EXPECT_EQ(Bytes(2 * kBlock, 8), std::string("ab\xFF\xFF") + "abbd");

    erase_info_user range{0, kBlock};
    EXPECT_EQ(Ioctl(Dev("a"), MEMERASE, &range), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Ioctl(Dev("a"), MEMERASE, &range), 0) << "only the first";

    std::vector<std::string> journal;
    for (const auto &op : flashsim::Journal(dir_)) {
        if (op.device == Dev("a")) {
            journal.push_back(op.op + " " + std::to_string(op.nth));
        }
    }
    // Failed operations count too: open 2 and erase 1 are the ones the knobs struck. Opens 4 and 5
    // come from the Ioctl helper, which opens the device before each erase.
    EXPECT_EQ(journal, (std::vector<std::string>{"open 1", "open 2", "open 3", "open 4", "erase 1",
                                                 "open 5", "erase 2"}));
}

}  // namespace
