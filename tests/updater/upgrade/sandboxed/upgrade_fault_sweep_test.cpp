// The flash fault sweep through the built program: the first flash operation
// of every kind, every run of dd and the flash driver's buffer calls fail, in
// the write and in its rollback, one at a time. Every run
// ends with its exit status, the flash as it was or fully written, and
// "b@ckup" gone, or, after a rollback that failed, the flash mixed and
// "b@ckup" kept as the complete copy of the old flash.

#include <cstdio>
#include <gtest/gtest.h>

#include "sandbox/run_program.h"
#include "updater/sandboxed/fault_sweep.h"
#include "updater/sandboxed/flash_package.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "support/stand-ins/standin_dd.h"
#include "updater/sandboxed/updater_fixture.h"
#include "updt_report.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/volume1/upd@te";
const std::string kUpdater = kPackage + "/updater";
const std::string kBackup = kPackage + "/b@ckup";

// Shards that ctest runs side by side, each short enough that none holds up
// the end of a run.
constexpr int kShards = 8;

struct Ending {
    int status = -1;
    std::vector<kest::flashsim::Operation> journal;
    unsigned ddRuns = 0;
};

// The reference flash on an installed appliance, upgraded by the package of
// its images (nothing to stage on the volume).
class UpgradeFaults : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        MountVolume("/volume1", 64 << 20);
        SampleUpgrade sample = MakeSampleUpgrade(false, 0);
        sample.model.flash = reference::Before();
        sample.package.images = reference::Package();
        sample.package.rootBytes = 0;
        sample.package.packagesBytes = 0;
        sample.package.indexdbBytes = 0;
        sample.package.updater = UPDATER_PROGRAM;
        appliance_ = std::make_unique<Appliance>(sample.model);
        InstallDdStandIn();
        BuildUpgradePackage(kPackage, sample.package);
    }

    // One upgrade from the flash before, without a backup left.
    Ending Upgrade(const Injection &faults)
    {
        BuildFlash(reference::Before());
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kBackup});
        std::vector<kest::flashsim::Fault> knobs = faults.flash;
        knobs.push_back({"buffer-alloc", "-", 1, 0});  // a kernel with the call
        EXPECT_EQ(kest::flashsim::SetFaults("/dev", knobs), 0);
        SetDdFaults(faults.dd);
        Ending run;
        run.status = LaunchAs(kUpdater, kUpdater, {}, "/tmp").status;
        run.journal = kest::flashsim::Journal("/dev");
        run.ddRuns = DdRuns();
        return run;
    }

    struct Tally {
        size_t injected = 0, written = 0, restored = 0, keptAfterFailedRollback = 0, mixed = 0;
    };

    void Expect(const Ending &run, Tally &tally)
    {
        static const auto before = FlashOf(reference::Before());
        static const auto written = FlashOf(reference::After());
        const auto flash = ReadFlash().flash;
        ++tally.injected;
        bool wasWritten = SameFlash(flash, written);
        bool asBefore = SameFlash(flash, before);
        bool kept = Exists(kBackup + "/complete");
        switch (run.status) {
        case UPDT_OK:
            EXPECT_TRUE(wasWritten);
            EXPECT_FALSE(Exists(kBackup));
            break;
        case UPDT_ERR_MEMORY:  // the buffer refused, or not given back after a finished run
            EXPECT_TRUE(wasWritten || asBefore);
            EXPECT_FALSE(kept);
            break;
        case UPDT_ERR_UPDATE:
            if (kept) {
                // The rollback failed: the old flash lives on in the backup.
                const auto names = DirectoryOf(reference::Before());
                for (size_t p = 0; p < before.partitions.size(); ++p) {
                    const auto &part = before.partitions[p];
                    EXPECT_TRUE(ReadFile(kBackup + "/mtd_" + names[p].name) ==
                                std::string(before.image.begin() + part.offset,
                                            before.image.begin() + part.offset + part.size))
                        << part.device;
                }
                tally.keptAfterFailedRollback += !asBefore;
            } else {
                EXPECT_TRUE(asBefore);
                EXPECT_FALSE(Exists(kBackup));
            }
            break;
        case UPDT_ERR_READ_FLASH_DIR:
        case UPDT_ERR_PLAN_BOOTMEDIA:
        case UPDT_ERR_BACKUP_BOOTMEDIA:
            EXPECT_TRUE(asBefore);
            EXPECT_FALSE(kept) << "a backup that failed is not complete";
            break;
        default:
            ADD_FAILURE() << "exit status " << run.status;
        }
        tally.written += run.status != UPDT_ERR_UPDATE && wasWritten;
        tally.restored += asBefore;
        tally.mixed += !wasWritten && !asBefore && !(run.status == UPDT_ERR_UPDATE && kept);
        EXPECT_EQ(FlashViolations(), std::vector<std::string>{});
    }

    std::unique_ptr<Appliance> appliance_;
};

TEST_P(UpgradeFaults, EndWithTheFlashWrittenRestoredOrKeptInTheBackup)
{
    Ending clean = Upgrade({});
    ASSERT_EQ(clean.status, 0);
    Ending rolledBack = Upgrade(FirstPartitionFails());
    ASSERT_EQ(rolledBack.status, UPDT_ERR_UPDATE);
    ASSERT_FALSE(Exists(kBackup));

    // The write's operations, then those of the rollback after the write
    // failed at once.
    std::vector<Injection> cases =
        Sweep({}, clean.journal, 0, clean.journal.size(), 1, clean.ddRuns, true);
    size_t writeOps = 0;
    while (writeOps < rolledBack.journal.size() &&
           !(rolledBack.journal[writeOps].op == "geometry" &&
             rolledBack.journal[writeOps].device == "/dev/mtd0")) {
        ++writeOps;
    }
    std::vector<Injection> rollback =
        Sweep(FirstPartitionFails(), rolledBack.journal, writeOps + 1, rolledBack.journal.size(),
              clean.ddRuns + 1, rolledBack.ddRuns, true);
    cases.insert(cases.end(), rollback.begin(), rollback.end());
    ASSERT_GT(rollback.size(), 15u);

    Tally tally;
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
        SCOPED_TRACE(kest::test::Describe(cases[i]));
        Expect(Upgrade(cases[i]), tally);
    }
    printf(
        "[ sweep    ] %zu faults injected through the updater: %zu runs ended fully written, %zu as "
        "before, %zu with a failed rollback and the old flash kept in b@ckup; %zu mixed flashes\n",
        tally.injected, tally.written, tally.restored, tally.keptAfterFailedRollback, tally.mixed);
    EXPECT_EQ(tally.mixed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, UpgradeFaults, testing::Range(0, kShards));

}  // namespace
