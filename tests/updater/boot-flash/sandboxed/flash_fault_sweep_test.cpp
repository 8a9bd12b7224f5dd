// A failure at every flash operation and every dd run of the reference
// upgrade, one at a time: the flash ends as it was (rolled back) or fully
// written, never a mixture. A failure at every operation of a rollback is
// reported, never taken for a restored flash. And a rollback that fails goes
// on past the failure, reports it, and leaves the backups.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>
#include <unistd.h>

#include "updater/sandboxed/fault_sweep.h"
#include "updater/sandboxed/flash_package.h"
#include "support/updater/flash_fixture.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/stand-ins/standin_dd.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"

using kest::flashsim::Fault;
using kest::flashsim::Operation;
using kest::test::DdFault;
using kest::test::FirstPartitionFails;
using kest::test::Injection;
using kest::test::SameFlash;
using kest::test::Sweep;
using kest::test::FlashOf;
using kest::test::ReadFile;
using kest::test::ReadFlash;
namespace reference = kest::test::reference;

namespace {

// The sweeps are cut into shards that ctest runs side by side, each short
// enough that none holds up the end of a run.
constexpr int kShards = 8;

struct Outcome {
    int result = -1;
    int rollback = 1;  // 1: none ran; else its result
    std::vector<Operation> journal;
    size_t writeOps = 0;       // the journal's entries before the rollback
    unsigned writeDdRuns = 0;  // dd's runs before the rollback
    unsigned ddRuns = 0;
};

// The reference upgrade on a fresh flash with these faults, as the road runs
// it: a failed write is rolled back. With keepBackup a complete backup of
// the flash from before is kept from the last run, and the run takes it as
// its own instead of making one.
Outcome Upgrade(const Injection &faults, bool keepBackup = false)
{
    const std::string backup = kest::test::kWorkDir + "/b@ckup";
    const std::string aside = kest::test::kWorkDir + ".b@ckup";
    kest::test::BuildFlash(reference::Before());
    if (keepBackup) {
        EXPECT_EQ(rename(backup.c_str(), aside.c_str()), 0);
    }
    kest::test::WritePackage(reference::Package());
    if (keepBackup) {
        EXPECT_EQ(rename(aside.c_str(), backup.c_str()), 0);
    }
    kest::test::UseBootFlash();
    EXPECT_EQ(kest::flashsim::SetFaults("/dev", faults.flash), 0);
    kest::test::SetDdFaults(faults.dd);
    Outcome outcome;
    FIS_DIR_ENTRY *fis = nullptr;
    int count = 0;
    outcome.result = UPDTPatchBootFlash(0, &fis, &count);
    outcome.writeOps = kest::flashsim::Journal("/dev").size();
    outcome.writeDdRuns = kest::test::DdRuns();
    if (outcome.result == UPDT_ERR_UPDATE) {
        outcome.rollback = UPDTRollBack(fis, count);
    }
    free(fis);
    outcome.journal = kest::flashsim::Journal("/dev");
    outcome.ddRuns = kest::test::DdRuns();
    return outcome;
}

std::string Window(const kest::flashsim::Flash &flash, const kest::flashsim::Partition &part)
{
    return std::string(flash.image.begin() + part.offset,
                       flash.image.begin() + part.offset + part.size);
}

// The directory's own image is corrupted at all three attempts: the five
// partitions before it are written, it is left erased, and all six are
// rolled back.
Injection LastPartitionFails()
{
    Injection injection;
    for (unsigned nth = 1; nth <= 3; ++nth) {
        injection.flash.push_back({"flip-write", "/dev/mtd5", nth});
    }
    return injection;
}

class FlashFaultSweep : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::InstallCksumStandIn();
        kest::test::InstallDdStandIn();
    }
};

class WriteFaults : public FlashFaultSweep, public testing::WithParamInterface<int> {};
class RollbackFaults : public FlashFaultSweep, public testing::WithParamInterface<int> {};

TEST_P(WriteFaults, EndWithTheFlashRolledBackOrFullyWritten)
{
    const auto before = FlashOf(reference::Before());
    const auto written = FlashOf(reference::After());
    Outcome clean = Upgrade({});
    ASSERT_EQ(clean.result, 0);
    ASSERT_EQ(ReadFlash().flash.image, written.image);

    std::vector<Injection> cases =
        Sweep({}, clean.journal, 0, clean.journal.size(), 1, clean.ddRuns);
    ASSERT_GT(cases.size(), 100u)
        << "every open, read, geometry query, unlock, erase, write, entry and dd";
    size_t injected = 0, writtenRuns = 0, restored = 0, mixed = 0;
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
        SCOPED_TRACE(kest::test::Describe(cases[i]));
        Outcome outcome = Upgrade(cases[i]);
        auto flash = ReadFlash().flash;
        ++injected;
        if (outcome.result == UPDT_OK) {
            writtenRuns += SameFlash(flash, written);
            mixed += !SameFlash(flash, written);
            EXPECT_TRUE(SameFlash(flash, written));
        } else {
            EXPECT_TRUE(outcome.result == UPDT_ERR_UPDATE ||
                        outcome.result == UPDT_ERR_READ_FLASH_DIR ||
                        outcome.result == UPDT_ERR_PLAN_BOOTMEDIA ||
                        outcome.result == UPDT_ERR_BACKUP_BOOTMEDIA)
                << outcome.result;
            EXPECT_NE(outcome.rollback, -1);
            restored += SameFlash(flash, before);
            mixed += !SameFlash(flash, before);
            EXPECT_TRUE(SameFlash(flash, before));
        }
        EXPECT_EQ(kest::test::FlashViolations(), std::vector<std::string>{});
    }
    printf(
        "[ sweep    ] %zu faults injected in the write: %zu runs ended fully written, %zu as before; "
        "%zu mixed flashes\n",
        injected, writtenRuns, restored, mixed);
    EXPECT_EQ(mixed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, WriteFaults, testing::Range(0, kShards));

TEST_P(RollbackFaults, AreReportedAndNeverTakenForARestoredFlash)
{
    const auto before = FlashOf(reference::Before());
    ASSERT_EQ(Upgrade(FirstPartitionFails()).rollback, 0);
    // Only the rollback is swept: every run takes the backup the first made.
    Outcome clean = Upgrade(FirstPartitionFails(), true);
    ASSERT_EQ(clean.result, UPDT_ERR_UPDATE);
    ASSERT_EQ(clean.writeDdRuns, 0u);
    ASSERT_EQ(clean.rollback, 0);
    ASSERT_TRUE(SameFlash(ReadFlash().flash, before));

    std::vector<Injection> cases = Sweep(FirstPartitionFails(), clean.journal, clean.writeOps,
                                         clean.journal.size(), clean.writeDdRuns + 1, clean.ddRuns);
    ASSERT_GT(cases.size(), 60u) << "every operation of the rollback";
    size_t injected = 0, reported = 0, restored = 0, mixed = 0;
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
        SCOPED_TRACE(kest::test::Describe(cases[i]));
        Outcome outcome = Upgrade(cases[i], true);
        ASSERT_EQ(outcome.result, UPDT_ERR_UPDATE);
        bool same = SameFlash(ReadFlash().flash, before);
        ++injected;
        reported += outcome.rollback == -1;
        restored += outcome.rollback == 0 && same;
        mixed += outcome.rollback == 0 && !same;
        EXPECT_TRUE(outcome.rollback == -1 || same) << "a rollback that says it restored the flash";
        EXPECT_EQ(kest::test::FlashViolations(), std::vector<std::string>{});
    }
    printf(
        "[ sweep    ] %zu faults injected in the rollback: %zu reported as failed, %zu restored all the "
        "same; %zu mixed flashes reported as restored\n",
        injected, reported, restored, mixed);
    EXPECT_EQ(mixed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, RollbackFaults, testing::Range(0, kShards));

TEST_F(FlashFaultSweep, AFailedRollbackGoesOnAndKeepsTheBackups)
{
    const auto before = FlashOf(reference::Before());
    Outcome clean = Upgrade(LastPartitionFails());
    ASSERT_EQ(clean.result, UPDT_ERR_UPDATE);
    ASSERT_EQ(clean.rollback, 0);
    ASSERT_EQ(ReadFlash().flash.image, before.image);

    // The first such operation of the rollback.
    auto during = [&](const std::string &op, const std::string &device) {
        for (size_t j = clean.writeOps; j < clean.journal.size(); ++j) {
            if (clean.journal[j].op == op && clean.journal[j].device == device) {
                return Fault{op, device, clean.journal[j].nth};
            }
        }
        ADD_FAILURE() << "no " << op << " of " << device << " in the rollback";
        return Fault{};
    };
    struct Case {
        const char *what;
        Fault fault;
        std::string failed;  // the partition left unrestored
    } cases[] = {
        {"the kernel is not erased", during("erase", "/dev/mtd1"), "/dev/mtd1"},
        {"the ramdisk does not move back", during("geometry", "/dev/mtd2"), "/dev/mtd2"},
        {"the directory is not erased: no entry can be rewritten", during("erase", "/dev/mtd5"),
         "/dev/mtd5"},
        {"a backup is missing", {}, "/dev/mtd3"},
    };
    const auto names = kest::test::DirectoryOf(reference::Before());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Injection faults = LastPartitionFails();
        if (!c.fault.op.empty()) {
            faults.flash.push_back(c.fault);
        }
        kest::test::BuildFlash(reference::Before());
        kest::test::WritePackage(reference::Package());
        kest::test::UseBootFlash();
        ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults.flash), 0);
        FIS_DIR_ENTRY *fis = nullptr;
        int count = 0;
        ASSERT_EQ(UPDTPatchBootFlash(0, &fis, &count), UPDT_ERR_UPDATE);
        if (c.fault.op.empty()) {
            ASSERT_EQ(unlink((kest::test::kWorkDir + "/b@ckup/mtd_vendor").c_str()), 0);
        }
        EXPECT_EQ(UPDTRollBack(fis, count), -1);
        free(fis);

        auto flash = ReadFlash().flash;
        for (size_t p = 0; p < before.partitions.size(); ++p) {
            const auto &part = before.partitions[p];
            // Large windows: compared without printing them.
            if (part.device != "/dev/mtd3" || !c.fault.op.empty()) {
                EXPECT_TRUE(ReadFile(kest::test::kWorkDir + "/b@ckup/mtd_" + names[p].name) ==
                            Window(before, part))
                    << "backup of " << part.device;
            }
            if (part.device != c.failed && part.device != "/dev/mtd5") {
                EXPECT_TRUE(Window(flash, part) == Window(before, part)) << part.device;
            }
        }
        EXPECT_EQ(kest::test::FlashViolations(), std::vector<std::string>{});
    }
}

}  // namespace
