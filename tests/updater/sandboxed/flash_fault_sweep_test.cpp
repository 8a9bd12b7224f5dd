// A failure at every flash operation of the reference upgrade, one at a
// time: the flash ends as it was (rolled back) or fully written, never a
// mixture. And a rollback that fails goes on past the failure, reports it,
// and leaves the backups.

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

#include "flash_package.h"
#include "support/flash_fixture.h"
#include "support/standin_cksum.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"

using kest::flashsim::Fault;
using kest::flashsim::Operation;
using kest::test::FlashOf;
using kest::test::ReadFile;
using kest::test::ReadFlash;
namespace reference = kest::test::reference;

namespace {

// The sweep is cut into shards that ctest runs side by side.
constexpr int kWriteShards = 4;

struct Outcome {
    int result = -1;
    int rollback = 1;  // 1: none ran; else its result
    std::vector<Operation> journal;
    size_t writeOps = 0;  // the journal's entries before the rollback
};

// The reference upgrade on a fresh flash with these faults, as the road runs
// it: a failed write is rolled back.
Outcome Upgrade(const std::vector<Fault> &faults)
{
    kest::test::BuildFlash(reference::Before());
    kest::test::WritePackage(reference::Package());
    kest::test::UseBootFlash();
    EXPECT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);
    Outcome outcome;
    FIS_DIR_ENTRY *fis = nullptr;
    int count = 0;
    outcome.result = UPDTPatchBootFlash(0, &fis, &count);
    outcome.writeOps = kest::flashsim::Journal("/dev").size();
    if (outcome.result == UPDT_ERR_UPDATE) {
        outcome.rollback = UPDTRollBack(fis, count);
    }
    free(fis);
    outcome.journal = kest::flashsim::Journal("/dev");
    return outcome;
}

// The faults for one operation: a write is cut short or corrupted (which
// its verification must catch); anything else fails.
std::vector<Fault> FaultsAt(const Operation &op)
{
    if (op.op == "write") {
        return {{"short-write", op.device, op.nth}, {"flip-write", op.device, op.nth}};
    }
    static const std::set<std::string> kFailing = {"open", "unlock", "erase", "geometry", "entry"};
    if (kFailing.count(op.op) != 0) {
        return {{op.op, op.device, op.nth}};
    }
    return {};
}

std::string Describe(const Fault &fault)
{
    return fault.op + " " + fault.device + " #" + std::to_string(fault.nth);
}

bool SameGeometry(const kest::flashsim::Flash &a, const kest::flashsim::Flash &b)
{
    if (a.partitions.size() != b.partitions.size()) {
        return false;
    }
    for (size_t i = 0; i < a.partitions.size(); ++i) {
        if (a.partitions[i].offset != b.partitions[i].offset ||
            a.partitions[i].size != b.partitions[i].size) {
            return false;
        }
    }
    return true;
}

std::string Window(const kest::flashsim::Flash &flash, const kest::flashsim::Partition &part)
{
    return std::string(flash.image.begin() + part.offset,
                       flash.image.begin() + part.offset + part.size);
}

class FlashFaultSweep : public testing::Test {
protected:
    void SetUp() override { kest::test::InstallCksumStandIn(); }
};

class WriteFaults : public testing::TestWithParam<int> {
protected:
    void SetUp() override { kest::test::InstallCksumStandIn(); }
};

TEST_P(WriteFaults, EndWithTheFlashRolledBackOrFullyWritten)
{
    const auto before = FlashOf(reference::Before());
    const auto written = FlashOf(reference::After());
    Outcome clean = Upgrade({});
    ASSERT_EQ(clean.result, 0);
    ASSERT_EQ(ReadFlash().flash.image, written.image);

    std::vector<Fault> cases;
    for (const Operation &op : clean.journal) {
        for (const Fault &fault : FaultsAt(op)) {
            cases.push_back(fault);
        }
    }
    ASSERT_GT(cases.size(), 60u) << "every open, unlock, erase, write, geometry and entry";
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kWriteShards) {
        SCOPED_TRACE(Describe(cases[i]));
        Outcome outcome = Upgrade({cases[i]});
        auto flash = ReadFlash().flash;
        if (outcome.result == UPDT_OK) {
            EXPECT_EQ(flash.image, written.image);
            EXPECT_TRUE(SameGeometry(flash, written));
        } else {
            EXPECT_TRUE(outcome.result == UPDT_ERR_UPDATE || outcome.result == UPDT_ERR_READ_FLASH_DIR ||
                        outcome.result == UPDT_ERR_PLAN_BOOTMEDIA)
                << outcome.result;
            EXPECT_NE(outcome.rollback, -1);
            EXPECT_EQ(flash.image, before.image);
            EXPECT_TRUE(SameGeometry(flash, before));
        }
        EXPECT_EQ(kest::test::FlashViolations(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, WriteFaults, testing::Range(0, kWriteShards));

TEST_F(FlashFaultSweep, AFailedRollbackGoesOnAndKeepsTheBackups)
{
    // The directory's own image is corrupted at all three attempts: the five
    // partitions before it are written, it is left erased, and all six are
    // rolled back.
    std::vector<Fault> lastFails;
    for (unsigned nth = 1; nth <= 3; ++nth) {
        lastFails.push_back({"flip-write", "/dev/mtd5", nth});
    }
    const auto before = FlashOf(reference::Before());
    Outcome clean = Upgrade(lastFails);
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
        std::vector<Fault> faults = lastFails;
        if (!c.fault.op.empty()) {
            faults.push_back(c.fault);
        }
        kest::test::BuildFlash(reference::Before());
        kest::test::WritePackage(reference::Package());
        kest::test::UseBootFlash();
        ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);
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
