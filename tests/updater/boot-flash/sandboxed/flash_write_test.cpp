// Writing the boot flash with backup, verification and rollback, on the
// simulated flash, with the real dd and the appliance's cksum.

#include <cstdlib>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include "updater/sandboxed/flash_package.h"
#include "support/updater/flash_fixture.h"
#include "support/updater/progress_capture.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/harness/syslog_capture.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"

using kest::flashsim::Fault;
using kest::test::BuildFlash;
using kest::test::DirectoryOf;
using kest::test::Exists;
using kest::test::FlashOf;
using kest::test::FlashLayout;
using kest::test::kWorkDir;
using kest::test::reference::After;
using kest::test::reference::Before;
using kest::test::reference::kImages;
using kest::test::reference::Package;
using kest::test::ReadFile;
using kest::test::ReadFlash;
using kest::test::SyslogHas;
using kest::test::SyslogLike;

namespace {

// The unit partition sizes are rounded up to: the kernel image of 0x4800 bytes takes 4.5 blocks
// and so gets 5, or 0x5000 bytes.
constexpr uint32_t kBlock = 0x1000;

// The progress of writing and comparing images of these lengths, each after
// the given number of attempts (1 when missing).
std::vector<std::string> WriteProgress(const std::vector<uint32_t> &lengths,
                                       const std::vector<int> &attempts = {})
{
    // Each length counts twice, once for writing and once for comparing. The six reference images
    // add up to 37632 bytes, so their total is 75264.
    uint64_t total = 0;
    for (uint32_t length : lengths) {
        total += 2 * uint64_t{length};
    }
    uint64_t done = 0;
    std::vector<std::string> lines;
    // Maps the bytes done onto 60 to 100 with integer division. After the first image of 6400
    // bytes is written, 6400 * 40 / 75264 is 3, giving P:63; once it is compared, 12800 bytes give
    // P:66. At least one length must be above zero, or the division has no divisor.
    auto mark = [&] { lines.push_back("P:" + std::to_string(60 + done * 40 / total)); };
    for (size_t i = 0; i < lengths.size(); ++i) {
        // An attempt that failed before copying anything adds one line and no bytes, so the
        // percentage repeats.
        for (int attempt = 1; attempt < (i < attempts.size() ? attempts[i] : 1); ++attempt) {
            mark();
        }
        mark();
        // Writing goes in steps of 16384 bytes, comparing in steps of 8192. For 0x4800 bytes that
        // is two lines for the write and three for the comparison, after the one that opens the
        // attempt.
        for (size_t chunk : {size_t{16384}, size_t{8192}}) {
            for (uint64_t at = 0; at < lengths[i]; at += chunk) {
                done += std::min<uint64_t>(chunk, lengths[i] - at);
                mark();
            }
        }
    }
    return lines;
}

// Takes the first list by value, so kUntilWrite is copied and not extended.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The marks up to the first write. WriteProgress opens with another P:60, so that line appears
// twice in a run that writes.
const std::vector<std::string> kUntilWrite = {"P:10", "P:20", "P:30", "P:35", "P:40",
                                              "P:45", "P:50", "P:55", "P:60"};

// Holds the flash directory that UPDTPatchBootFlash hands out, because UPDTRollBack needs the same
// entries and count afterwards. The fixture owns that memory and releases it with free. A test
// that injects faults sets them after Prepare has built the flash.
class FlashWrite : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::InstallCksumStandIn();
        Prepare(Before(), Package());
    }

    void TearDown() override { free(fis_); }

    // Starts over with another flash and package. SetUp has already run it once, so a test calls
    // it again only to replace the reference setup, and the old directory is released here.
    void Prepare(const FlashLayout &flash, const std::map<std::string, std::string> &package)
    {
        BuildFlash(flash);
        kest::test::WritePackage(package);
        kest::test::UseBootFlash();
        free(fis_);
        fis_ = nullptr;
        count_ = 0;
    }

    // The boot-image step as the upgrade road runs it: a failed write is
    // rolled back.
    int Run(int groupUpdate = 0)
    {
        free(fis_);
        int result = UPDTPatchBootFlash(groupUpdate, &fis_, &count_);
        // Only UPDT_ERR_UPDATE means that the write had begun; the earlier failures leave nothing
        // to undo. A group update is never rolled back here, since it takes no backup.
        rolledBack_ = result == UPDT_ERR_UPDATE && !groupUpdate ? UPDTRollBack(fis_, count_) : 1;
        return result;
    }

    FIS_DIR_ENTRY *fis_ = nullptr;
    int count_ = 0;
    int rolledBack_ = 1;  // 1: no rollback; else its result
};

TEST_F(FlashWrite, SixImagesLandInTheirNewPartitions)
{
    kest::test::ProgressCapture progress;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(count_, 6);

    auto flash = ReadFlash();
    auto expected = FlashOf(After());
    EXPECT_EQ(flash.flash.image, expected.image);
    // The image holds the bytes of the whole flash but not where the partitions begin and end, so
    // the moved boundaries are compared separately.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(flash.flash.partitions[i].offset, expected.partitions[i].offset) << i;
        EXPECT_EQ(flash.flash.partitions[i].size, expected.partitions[i].size) << i;
    }
    EXPECT_EQ(flash.directory, DirectoryOf(After()));
    EXPECT_TRUE(kest::test::FlashViolations().empty());

    // The lengths are the image sizes in partition order. The kernel gives 6 lines and the other
    // five images 3 each, so the run has 9 + 21 + 1 = 31 lines.
    EXPECT_EQ(
        progress.Lines(),
        Concat(Concat(kUntilWrite, WriteProgress({0x1900, 0x4800, 0x2000, 0x900, 0x300, 0x600})),
               {"P:100"}));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "UPDTDoPatch(%d): NEED RESIZE THE PARTITION"));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTDoPatch: Finish updating [FIS Directory]"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_flash.cpp:%d number of partitions = [6]"));
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "patch_boot_flash.cpp:%d [zImage]  0xF4002000  0x00004000  "
                           "0x00002000\n"));

    // Every partition as it was, in the backup folder.
    auto before = FlashOf(Before());
    // Backup files are named after the entries of the old directory, not of the one just written.
    auto names = DirectoryOf(Before());
    for (size_t i = 0; i < 6; ++i) {
        const auto &part = before.partitions[i];
        EXPECT_EQ(ReadFile(kWorkDir + "/b@ckup/mtd_" + names[i].name),
                  std::string(before.image.begin() + part.offset,
                              before.image.begin() + part.offset + part.size))
            << names[i].name;
    }
    // The entry's name contains a space, so without the quotes the shell would split the file name
    // in two.
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "UPDTBackupOldPartition(%d): command=[/bin/dd "
                           "if=\"/dev/mtd5\" of=\"/volume1/upd@te/b@ckup/mtd_FIS "
                           "directory\" bs=16384]"));
    EXPECT_TRUE(SyslogHas(LOG_ERR,
                          "szCmd=[/bin/rm -rf /volume1/upd@te/b@ckup; /bin/mkdir -p "
                          "/volume1/upd@te/b@ckup]"));
}

TEST_F(FlashWrite, WithoutTheDirectoryImageTheEntriesAreRewritten)
{
    Prepare(Before(), Package(5));
    ASSERT_EQ(Run(), 0);
    // The expected directory is the old one with just the base, size and data length of five
    // entries replaced. Their other fields, and the entry of the directory itself, must come
    // through unchanged.
    auto directory = DirectoryOf(Before());
    auto after = DirectoryOf(After());
    for (size_t i = 0; i < 5; ++i) {
        directory[i].flashBase = after[i].flashBase;
        directory[i].size = after[i].size;
        directory[i].dataLength = after[i].dataLength;
    }
    auto flash = ReadFlash();
    EXPECT_EQ(flash.directory, directory);
    // Erased flash reads as 0xFF, so the partition ends in 20480 - 18432 = 2048 such bytes after
    // the image.
    EXPECT_EQ(flash.Device("/dev/mtd1"),
              kImages[1] + std::string(5 * kBlock - kImages[1].size(), '\xFF'));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTDoPatch: skip updating [FIS Directory]"));
}

TEST_F(FlashWrite, NothingToRewriteLeavesTheFlashAlone)
{
    // Covers both reasons to skip a partition: RedBoot's image equals what the flash already
    // holds, and the other five have no image in the package.
    Prepare(Before(), {{"RedBoot.msys", Before().parts[0].data}});
    kest::test::ProgressCapture progress;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadFlash().flash.image, FlashOf(Before()).image);
    for (const char *part :
         {"RedBoot", "zImage", "rd.gz", "vendor", "RedBoot Config", "FIS Directory"}) {
        EXPECT_TRUE(SyslogHas(LOG_ERR, std::string("UPDTDoPatch: skip updating [") + part + "]"));
    }
    EXPECT_EQ(progress.Lines(), Concat(kUntilWrite, {"P:100"}));
}

TEST_F(FlashWrite, AnEraseThatFailsTwiceIsWrittenOnTheThirdAttempt)
{
    // The faults hit the first two erases of the kernel partition, and the third attempt is the
    // last one allowed.
    ASSERT_EQ(
        kest::flashsim::SetFaults("/dev", {{"erase", "/dev/mtd1", 1}, {"erase", "/dev/mtd1", 2}}),
        0);
    kest::test::ProgressCapture progress;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadFlash().flash.image, FlashOf(After()).image);
    // The attempts read 1 for RedBoot and 3 for the kernel; the images after them default to 1.
    // The kernel's two failed attempts repeat P:66, because no bytes were added.
    EXPECT_EQ(progress.Lines(),
              Concat(Concat(kUntilWrite,
                            WriteProgress({0x1900, 0x4800, 0x2000, 0x900, 0x300, 0x600}, {1, 3})),
                     {"P:100"}));
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "do_patch.cpp:%d(UPDTDoPatch) Try to Erase MTD "
                           "Partition(/dev/mtd1), [2/3]..."));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTDoPatch: KESTMTDErasePartition() fail"));
}

TEST_F(FlashWrite, AnImageThatShrankAfterPlanningFailsAndIsRolledBack)
{
    int bytes = 0;
    // The first call passes no buffer and learns the size needed; the second fills the buffer. The
    // steps are called one by one because the image has to shrink between planning and writing,
    // which Run leaves no room for.
    ASSERT_EQ(KESTMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &bytes), 6);
    fis_ = static_cast<FIS_DIR_ENTRY *>(malloc(static_cast<size_t>(bytes)));
    count_ = KESTMTDGetPartitionInfo("/dev/mtd5", fis_, bytes, &bytes);
    ASSERT_EQ(UPDTInitPatchInfo(fis_, count_), 0);
    ASSERT_EQ(UPDTBackupOldPartition(fis_, count_), 0);
    // Cuts the kernel image from the planned 18432 bytes to 16384, exactly one write step. The
    // first step succeeds and the next finds the end of the file, which is no system error, hence
    // the "(0) Success." in the log.
    ASSERT_EQ(truncate((kWorkDir + "/zImage").c_str(), 0x4000), 0);

    EXPECT_EQ(UPDTDoPatch(fis_, count_), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "image_transfer.cpp:%d(UPDTCopyFile) read file "
                           "[/volume1/upd@te/zImage] only 16384 bytes, 18432 bytes needed: "
                           "(0) Success."));
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "do_patch.cpp:%d(UPDTDoPatch) Try to Update [/dev/mtd1] 3 "
                           "counts failed ..."));
    // Relies on the backup taken above, before the write.
    EXPECT_EQ(UPDTRollBack(fis_, count_), 0);
    EXPECT_EQ(ReadFlash().flash.image, FlashOf(Before()).image);
    EXPECT_TRUE(kest::test::FlashViolations().empty());
}

TEST_F(FlashWrite, ARollbackRestoresTheKernelAndThePartitionsItMoved)
{
    // Every attempt at the kernel (two writes each) is corrupted on the way.
    std::vector<Fault> faults;
    // The first write of each attempt is the 1st, 3rd and 5th on this device. The writes
    // themselves succeed, so it is the comparison that notices the damage and uses up the
    // attempts.
    for (unsigned nth : {1, 3, 5}) {
        faults.push_back({"flip-write", "/dev/mtd1", nth});
    }
    Prepare(Before(), Package(5));
    ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);
    EXPECT_EQ(Run(), UPDT_ERR_UPDATE);
    EXPECT_EQ(rolledBack_, 0);
    auto before = FlashOf(Before());
    auto flash = ReadFlash();
    EXPECT_EQ(flash.flash.image, before.image);
    // The boundaries must move back too; equal bytes alone would not show that.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(flash.flash.partitions[i].offset, before.partitions[i].offset) << i;
        EXPECT_EQ(flash.flash.partitions[i].size, before.partitions[i].size) << i;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "image_transfer.cpp:%d(UPDTVerifyFile) compare file "
                           "[/volume1/upd@te/zImage] vs [/dev/mtd1] error at offset 0x8192"));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "roll_back.cpp:%d(UPDTRollBack) KESTMTDErasePartition(/dev/mtd2)..."));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTRollBack: skip recoverying [FIS Directory]"));
    EXPECT_TRUE(kest::test::FlashViolations().empty());
}

TEST_F(FlashWrite, EachFailingStepHasItsResult)
{
    // The first three rows fail before the write, so no rollback runs and no backup folder exists.
    // In the last two a single fault is enough to fail the update: moving a partition and
    // rewriting an entry are not retried the way an erase is.
    struct Case {
        const char *what;
        std::vector<Fault> faults;
        int result;
        bool touched;  // the flash was written (and rolled back)
    } cases[] = {
        {"the directory's size is not read",
         {{"open", "/dev/mtd5", 1}},
         UPDT_ERR_READ_FLASH_DIR,
         false},
        {"the directory is not read", {{"read", "/dev/mtd5", 8}}, UPDT_ERR_READ_FLASH_DIR, false},
        {"the plan has no erase-block size",
         {{"getinfo", "/dev/mtd5", 1}},
         UPDT_ERR_PLAN_BOOTMEDIA,
         false},
        {"a partition cannot move", {{"geometry", "/dev/mtd1", 1}}, UPDT_ERR_UPDATE, true},
        {"an entry cannot be rewritten", {{"entry", "/dev/mtd5", 2}}, UPDT_ERR_UPDATE, true},
    };
    const auto before = FlashOf(Before()).image;
    for (const auto &c : cases) {
        Prepare(Before(), Package());
        ASSERT_EQ(kest::flashsim::SetFaults("/dev", c.faults), 0);
        EXPECT_EQ(Run(), c.result) << c.what;
        EXPECT_EQ(rolledBack_, c.touched ? 0 : 1) << c.what;
        EXPECT_EQ(ReadFlash().flash.image, before) << c.what;
        EXPECT_EQ(Exists(kWorkDir + "/b@ckup"), c.touched) << c.what;
    }
    // Checked after the loop, since each line belongs to a different row of the table.
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_flash.cpp:%d fail to get partition info"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_flash.cpp:%d fail to initialize patch info "));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_flash.cpp:%d fail to patch new binaries!!"));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTDoPatch: KESTMTDModifyPartitionSize() fail"));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "UPDTDoPatch: KESTMTDModifyFISEntry() fail"));
}

TEST_F(FlashWrite, ABackupThatCannotBeTakenStopsBeforeTheWrite)
{
    // A directory entry that names no device of the flash.
    FlashLayout flash = Before();
    // The backup follows the directory's entries, so one entry without a device stops the update
    // while the flash is still untouched.
    flash.parts.insert(flash.parts.begin() + 4, {"kestcfg", "/dev/mtd6", 1, "cfg"});
    Prepare(flash, Package(5));
    EXPECT_EQ(Run(), UPDT_ERR_BACKUP_BOOTMEDIA);
    EXPECT_EQ(ReadFlash().flash.image, FlashOf(flash).image);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "UPDTBackupOldPartition(%d): fail to get device path"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_flash.cpp:%d fail to backup old patch info "));
}

TEST_F(FlashWrite, AGroupUpdateTakesNoBackup)
{
    kest::test::ProgressCapture progress;
    ASSERT_EQ(Run(1), 0);
    EXPECT_FALSE(Exists(kWorkDir + "/b@ckup"));
    auto lines = progress.Lines();
    // Progress goes from 20 straight to 60: the marks between them drop out along with the backup.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"P:10", "P:20", "P:60"}));
    EXPECT_EQ(ReadFlash().flash.image, FlashOf(After()).image);
}

}  // namespace
