// Planning the boot flash from its directory and the package.

#include <gtest/gtest.h>
#include <syslog.h>
#include <vector>

#include "updater/sandboxed/flash_package.h"
#include "support/updater/flash_fixture.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/harness/syslog_capture.h"
#include "updt_patch.h"

using kest::test::BootFlash;
using kest::test::BuildFlash;
using kest::test::Exists;
using kest::test::FlashLayout;
using kest::test::ImageBytes;
using kest::test::StandInCalls;
using kest::test::SyslogHas;
using kest::test::SyslogLike;
using kest::test::WritePackage;

namespace {

// The erase block of the simulated flash. Sizes and starts below are multiples of it.
constexpr uint32_t kBlock = 0x1000;

// Holds the layout that a test may alter before planning and the directory read back from it. The
// plan itself lands in the globals gPatchInfo and gEraseBlockSize, so a test looks there after
// Plan().
class PatchPlan : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::InstallCksumStandIn();
        kest::test::UseBootFlash();
        // RedBoot 2 blocks, zImage 4, rd.gz 4, vendor, RedBoot Config and the
        // directory 1 each: 13 blocks, every image half its partition.
        spec_ = BootFlash({2, 4, 4, 1, 1, 1});
    }

    // Builds the flash, reads its directory and plans.
    int Plan(const std::map<std::string, std::string> &package)
    {
        // The flash has to exist before its directory can be read, and both the directory and the
        // package must be in place before the planner runs.
        BuildFlash(spec_);
        WritePackage(package);
        int bytes = 0;
        // Sixteen entries of 256 bytes are one whole block, the most that the directory partition
        // can hold here.
        fis_.assign(16, FIS_DIR_ENTRY{});
        int count = KESTMTDGetPartitionInfo("/dev/mtd5", fis_.data(), 16 * 256, &bytes);
        // ASSERT_GT cannot be used in a function that returns a value, so the code goes on after a
        // failed read. The clamp below then keeps a count of -1 from turning into a huge size.
        EXPECT_GT(count, 0);
        fis_.resize(static_cast<size_t>(count > 0 ? count : 0));
        return UPDTInitPatchInfo(fis_.data(), count);
    }

    // Plan() builds the flash anew from this on every call, so a change made here takes effect
    // with the next plan.
    FlashLayout spec_;
    std::vector<FIS_DIR_ENTRY> fis_;
};

TEST_F(PatchPlan, PlansEveryImageOfThePackage)
{
    ASSERT_EQ(Plan({{"RedBoot.msys", ImageBytes(0x1200, 10)},
                    {"zImage", ImageBytes(0x3001, 11)},
                    {"rd.bin", ImageBytes(kBlock, 12)},
                    {"vendor", ImageBytes(kBlock, 13)},
                    {"RedBoot Config", "config"}}),
              0);
    // The planner sets this global from the device's geometry, and the block counts below rest on
    // it.
    EXPECT_EQ(gEraseBlockSize, kBlock);
    // The flash size is that of the 13 blocks: 13 * 0x1000 = 0xD000.
    EXPECT_TRUE(SyslogHas(LOG_ERR, "flashsize = 0x0000D000, eraseblock = 0x00001000"));
    // The balance is the partition's blocks less those of the image, rounded up. The 0x3001 bytes
    // of zImage need four blocks of four, which leaves 0, while the one block of rd.bin leaves 3
    // of four. The last data length is that of the directory's six entries of 256 bytes.
    struct Expected {
        uint32_t startBlock, size, datalen;
        int balance, fneedupdate;
    } expected[] = {
        {0, 2 * kBlock, 0x1200, 0, 1},
        {2, 4 * kBlock, 0x3001, 0, 1},
        {6, 4 * kBlock, kBlock, 3, 1},
        {10, kBlock, kBlock, 0, 1},
        {11, kBlock, 6, 0, 1},
        {12, kBlock, 6 * 256, 0, 0},  // not in the package: as the directory has it
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(gPatchInfo[i].part);
        EXPECT_EQ(gPatchInfo[i].start, spec_.base + expected[i].startBlock * kBlock);
        EXPECT_EQ(gPatchInfo[i].size, expected[i].size);
        EXPECT_EQ(gPatchInfo[i].datalen, expected[i].datalen);
        EXPECT_EQ(gPatchInfo[i].balance, expected[i].balance);
        EXPECT_EQ(gPatchInfo[i].fneedupdate, expected[i].fneedupdate);
        // Planning records what has to be written but moves no blocks between partitions.
        EXPECT_EQ(gPatchInfo[i].nmoved, 0);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "UPDTInitPatchInfo(%d): file [FIS Directory] not included in "
                           "the patch package "));
    EXPECT_TRUE(SyslogHas(LOG_ERR,
                          "PATCHINFO: part[zImage] file[zImage] start = [0xF4002000] "
                          "size[0x16384] datalen=[0x00003001] nblock[4] balance[0] "
                          "fneedupdate[1]"));
    EXPECT_TRUE(kest::test::FlashViolations().empty());
}

TEST_F(PatchPlan, BootLoaderIsRewrittenOnlyWhenItDiffers)
{
    // The comparison takes the checksum of the whole partition, so the image is first padded with
    // erased bytes to the partition's size. An image of 0x1000 bytes becomes 0x2000 bytes and
    // matches the device. Two more 0xFF bytes give the same padded copy, while an added "x" stands
    // where the flash has 0xFF.
    const std::string onFlash = spec_.parts[0].data;  // half of its two blocks
    std::string changed = onFlash;
    // Flips one bit in the last byte, so a comparison that stops short of the image's end is
    // caught.
    changed.back() ^= 0x01;
    struct Case {
        const char *what;
        std::string image;
        const char *cksum;  // a stand-in script, or null for the appliance's
        int fneedupdate;
    } cases[] = {
        {"the same image", onFlash, nullptr, 0},
        {"the same image with erased bytes after it", onFlash + "\xFF\xFF", nullptr, 0},
        {"one bit differs", changed, nullptr, 1},
        {"one byte more", onFlash + "x", nullptr, 1},
        {"the flash's checksum cannot be read", changed,
         "case \"$1\" in /dev/mtd0) echo \"cksum: $1: Permission denied\" >&2; exit 1;; esac\n"
         "echo \"1 2 $1\"",
         0},
    };
    for (const auto &c : cases) {
        // A script installed here stays for the cases after it, as SetUp() runs once for the test.
        // The case with its own script therefore has to come last.
        if (c.cksum != nullptr) {
            kest::test::InstallStandIn("/usr/bin/cksum", c.cksum);
        }
        // The record of calls grows over the cases, so the earlier ones are cut off before
        // comparing.
        size_t callsBefore = StandInCalls().size();
        ASSERT_EQ(Plan({{"RedBoot.msys", c.image}}), 0) << c.what;
        EXPECT_EQ(gPatchInfo[0].fneedupdate, c.fneedupdate) << c.what;
        // A skipped image leaves the directory's length in place: with two erased bytes added the
        // image has 0x1002 bytes, but the record stays at 0x1000.
        EXPECT_EQ(gPatchInfo[0].datalen, c.fneedupdate ? c.image.size() : onFlash.size()) << c.what;
        EXPECT_FALSE(Exists("/tmp/imgbuff.tmp")) << c.what;
        std::vector<std::string> calls = StandInCalls();
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(callsBefore));
        // The device is summed first. If that fails, the image is not summed at all, the plan
        // still succeeds and the boot loader is left as it is, although the image differs.
        std::vector<std::string> expected = {"/usr/bin/cksum /dev/mtd0"};
        if (c.cksum == nullptr) {
            // The padded copy is summed through its descriptor, on standard input.
            expected.push_back("/usr/bin/cksum");
        }
        EXPECT_EQ(calls, expected) << c.what;
    }
    EXPECT_TRUE(SyslogHas(LOG_ERR, "Skipping RedBoot.msys due to the checksum matches"));
    EXPECT_TRUE(SyslogHas(LOG_ERR, "Fail to get checksum of /dev/mtd0\n"));
}

TEST_F(PatchPlan, ThePaddedBootLoaderCopyIsNotWrittenThroughALink)
{
    const std::string onFlash = spec_.parts[0].data;
    kest::test::WriteFile("/tmp/victim", "keep me");
    // The link occupies the name of the padded copy before planning starts. Opening that name for
    // writing in the plain way would follow it and overwrite the victim.
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/imgbuff.tmp"), 0);
    ASSERT_EQ(Plan({{"RedBoot.msys", onFlash}}), 0);
    EXPECT_TRUE(kest::test::ReadFile("/tmp/victim") == "keep me");
    // The comparison is still made, on a copy of its own.
    EXPECT_EQ(gPatchInfo[0].fneedupdate, 0);
    // The name is gone afterwards, so the link was removed and not just passed over.
    EXPECT_FALSE(Exists("/tmp/imgbuff.tmp"));
}

TEST_F(PatchPlan, OnlyRewrittenImagesCountAgainstTheFlash)
{
    // 2 + 5 + 4 + 1 + 1 blocks fill the 13 of the flash but for the vendor
    // partition, which the package does not bring.
    std::map<std::string, std::string> package = {{"RedBoot.msys", ImageBytes(2 * kBlock, 20)},
                                                  {"zImage", ImageBytes(5 * kBlock, 21)},
                                                  {"rd.bin", ImageBytes(4 * kBlock, 22)},
                                                  {"RedBoot Config", "c"},
                                                  {"FIS Directory", "d"}};
    ASSERT_EQ(Plan(package), 0);
    // Vendor is not in the package, so its record keeps the length from the directory and its
    // block is not counted.
    EXPECT_EQ(gPatchInfo[3].fneedupdate, 0);
    EXPECT_EQ(gPatchInfo[3].datalen, spec_.parts[3].data.size());
    // Five blocks in a partition of four leave -1, which planning accepts as long as the total
    // fits.
    EXPECT_EQ(gPatchInfo[1].balance, -1) << "the resize comes with the write";

    package["zImage"] = ImageBytes(5 * kBlock + 1, 21);
    // One byte more makes the kernel take six blocks: 2 + 6 + 4 + 1 + 1 = 14, one more than the
    // flash has.
    EXPECT_EQ(Plan(package), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "UPDTInitPatchInfo(%d): the binary size exceeds flash size "
                           "limit(total = 14)"));
}

TEST_F(PatchPlan, APlanThatCannotBeCarriedOutFailsBeforeAnythingIsWritten)
{
    // A kernel of four blocks and one byte needs five, so the ramdisk has to start a block later
    // and its image must be written again. By the directory the ramdisk has two spare blocks, so
    // the second case fails for want of the image, not of room.
    struct Case {
        const char *what;
        std::map<std::string, std::string> package;
        int result;
        const char *log;
    } cases[] = {
        {"a fixed partition is too small",
         {{"vendor", ImageBytes(kBlock + 1, 1)}},
         -1,
         "UPDTInitPatchInfo(%d): fixed partition [vendor] is too small for [vendor]"},
        {"the ramdisk must move but the package lacks it",
         {{"zImage", ImageBytes(4 * kBlock + 1, 2)}},
         -1,
         "UPDTInitPatchInfo(%d): partition [rd.gz] must move but [rd.bin] is not in the package"},
        {"the ramdisk moves with its image",
         {{"zImage", ImageBytes(4 * kBlock + 1, 2)}, {"rd.bin", ImageBytes(kBlock, 3)}},
         0,
         nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Plan(c.package), c.result) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, c.log)) << c.what;
        }
        // Compares the whole flash in the successful case too, since a plan that succeeds must not
        // write either.
        auto flash = kest::test::ReadFlash().flash;
        EXPECT_EQ(flash.image, kest::test::FlashOf(spec_).image) << c.what;
    }
}

TEST_F(PatchPlan, ADirectoryItCannotUseFails)
{
    struct Case {
        const char *what;
        int renamed;  // the partition whose directory name changes
        const char *newName;
        const char *log;
    } cases[] = {
        {"no entry for the kernel", 1, "kernel",
         "UPDTInitPatchInfo(%d): get idx of partition 1 [zImage] fail"},
        {"no entry for the directory", 5, "directory", "UPDTInitPatchInfo(%d): flashsize == 0"},
    };
    for (const auto &c : cases) {
        // Starts again from the good layout, or the name changed by the case before would still be
        // missing.
        spec_ = BootFlash({2, 4, 4, 1, 1, 1});
        spec_.parts[static_cast<size_t>(c.renamed)].name = c.newName;
        if (c.renamed == 5) {
            spec_.parts[5].data = kest::test::EncodeFisDirectory(kest::test::DirectoryOf(spec_));
        }
        EXPECT_EQ(Plan({{"zImage", "z"}}), -1) << c.what;
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.log)) << c.what;
    }
    // Without an entry for the directory its address and size stay 0, so no flash size can be
    // worked out from them.
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "UPDTInitPatchInfo(%d): ulAddrMtd7 = 0, ulAddrMtd0 = f4000000, "
                           "ulSizeMtd7 = 0"));

    spec_ = BootFlash({2, 4, 4, 1, 1, 1});
    BuildFlash(spec_);
    // The geometry comes from the directory's own device, so a failed query on mtd5 ends the
    // planning. The zeroed entry will do, since the error reported is the device's.
    ASSERT_EQ(kest::flashsim::SetFaults("/dev", {{"getinfo", "/dev/mtd5", 1}}), 0);
    FIS_DIR_ENTRY one{};
    EXPECT_EQ(UPDTInitPatchInfo(&one, 1), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "UPDTInitPatchInfo(%d): fail to get device info"));
    // A count of 0 is refused as a bad parameter even with a valid pointer.
    EXPECT_EQ(UPDTInitPatchInfo(&one, 0), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "UPDTInitPatchInfo(%d): parameter error "));
}

}  // namespace
