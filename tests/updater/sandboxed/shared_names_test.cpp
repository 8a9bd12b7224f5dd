// Every fixed name the updater uses in /tmp, with whatever a local user lays
// there first, and with a user's process that keeps laying things there while
// root works: the exported function that uses the name succeeds as if the
// name were free, never uses what the user laid, never changes root's files
// through it, never hangs and leaves no mount and no file of root's beside it.

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/umask_scope.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/updater/boot_partition.h"
#include "support/updater/cksum_list_writer.h"
#include "support/updater/flash_fixture.h"
#include "updater/sandboxed/flash_package.h"
#include "updt_boot.h"
#include "updt_cksum_list.h"
#include "updt_message.h"
#include "updt_patch.h"
#include "updt_report.h"
#include "updt_workdir.h"

namespace updater_names_sweep {

using kest::test::Plant;
using kest::test::ReadFile;
using kest::test::WriteFile;
using Files = std::map<std::string, std::string>;

const std::string kPackage = kest::test::kWorkDir;
constexpr const char *kListed = "/var/listed";
constexpr const char *kMessage = "Please upgrade to VXM 4.0 first.";

const Files kOldImages = {{"zImage", kest::test::ImageBytes(9000, 1)},
                          {"rd.bin", kest::test::ImageBytes(12000, 2)},
                          {"vendor", kest::test::ImageBytes(700, 3)}};
const Files kNewImages = {{"zImage", kest::test::ImageBytes(10000, 4)},
                          {"rd.bin", kest::test::ImageBytes(13000, 5)},
                          {"vendor", kest::test::ImageBytes(800, 6)}};

// Mount points at the name, below it or beside it ("<name>.<anything>").
std::vector<std::string> MountsAt(const std::string &path)
{
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point &&
            (point == path || point.rfind(path + ".", 0) == 0 || point.rfind(path + "/", 0) == 0)) {
            found.push_back(point);
        }
    }
    return found;
}

bool RootsOwnFolderAt(const char *path, mode_t mode)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 07777) == mode;
}

ino_t InodeAt(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 ? st.st_ino : 0;
}

class Sweep;

// One row of the table: what its call needs, and the call with the outcome
// it must have. `plant` is what was laid at the name just before, or null
// under a spinning user.
struct Driver {
    const char *path;
    void (Sweep::*prepare)();
    void (Sweep::*run)(const Plant *plant);
    int raceRounds;
};

void PrintTo(const Driver &row, std::ostream *out)
{
    *out << row.path;
}

class Sweep : public testing::TestWithParam<Driver> {
public:
    void SetUp() override
    {
        kest::test::LayRootCanary();
        kest::test::InstallCksumStandIn();
        (this->*GetParam().prepare)();
    }

    void TearDown() override
    {
        if (taken_) {
            KESTBootPartitionLock();
        }
        EXPECT_EQ(chdir("/"), 0);
    }

    void Nothing() {}

    // A boot partition of the old images and a package of new ones, as the
    // boot-partition step of an upgrade finds them.
    void BootPartitionAndPackage()
    {
        kest::test::SetKernelSwitch("kest_dyn_module", "1");
        kest::test::SetKernelSwitch("kest_install_flag", "0");
        kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"unique", "kest_ds411"}});
        kest::test::WriteSettings("/etc.defaults/VERSION", Version("3800"));
        partition_ = std::make_unique<kest::test::BootPartition>(2ull << 20);
        const std::string stage = "/.sandbox/stage";
        std::vector<kest::test::CksumListEntry> entries;
        Files files = kOldImages;
        for (const auto &[name, content] : kOldImages) {
            WriteFile(stage + "/" + name, content);
            entries.push_back(kest::test::CksumListEntryFor(stage, name));
        }
        files[KEST_CKSUM_LIST_NAME] = kest::test::CksumListText(entries, true);
        partition_->Write(files);
        oldPartition_ = partition_->Files();

        kest::test::WritePackage(kNewImages);
        auto version = Version("3810");
        version.insert(version.begin(), {"unique", "kest_ds411"});
        for (const char *size : {"extractsize", "packageextractsize", "indexdbextractsize"}) {
            version.push_back({size, "1024"});
        }
        kest::test::WriteSettings(kPackage + "/VERSION", version);
        std::vector<kest::test::CksumListEntry> lines;
        for (const char *name : {"zImage", "rd.bin", "vendor"}) {
            lines.push_back(kest::test::CksumListEntryFor(kPackage, name));
        }
        kernelLine_ = kest::test::CksumListLine(lines[0]);
        WriteFile(kPackage + "/" KEST_CKSUM_LIST_NAME, kest::test::CksumListText(lines, true));
    }

    // The partition taken for an install of the kernel alone.
    void TakenPartition()
    {
        BootPartitionAndPackage();
        std::copy(gKestBootPatchInfo, gKestBootPatchInfo + KEST_BOOT_PATCH_COUNT, gPatchInfo);
        gPatchCount = KEST_BOOT_PATCH_COUNT;
        for (int i = 0; i < gPatchCount; ++i) {
            gPatchInfo[i].fneedupdate = strcmp(gPatchInfo[i].file, "zImage") == 0;
        }
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        taken_ = true;
    }

    // A folder of one file and its list.
    void ListedFile()
    {
        WriteFile(std::string(kListed) + "/ten", "0123456789");
        kest::test::CksumListEntry entry = kest::test::CksumListEntryFor(kListed, "ten");
        goodList_ = kest::test::CksumListText({entry}, true);
        entry.crc = std::to_string(std::stoul(entry.crc) ^ 1);
        badList_ = kest::test::CksumListText({entry}, true);
    }

    // The boot flash, whose boot loader is planned.
    void FlashAndItsDirectory()
    {
        kest::test::UseBootFlash();
        flash_ = kest::test::BootFlash({2, 4, 4, 1, 1, 1});
        kest::test::BuildFlash(flash_);
        flashBefore_ = kest::test::ReadFlash().Image();
    }

    static std::vector<std::pair<std::string, std::string>> Version(const std::string &build)
    {
        return {{"majorversion", "4"},
                {"minorversion", "0"},
                {"buildphase", "0"},
                {"buildnumber", build}};
    }

    // The partition taken, seen whole at the name, and given back.
    void TakeAndGiveBack(const Plant *)
    {
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        EXPECT_EQ(MountsAt(KEST_BOOT_MOUNT_POINT), std::vector<std::string>{KEST_BOOT_MOUNT_POINT});
        EXPECT_TRUE(ReadFile(KEST_BOOT_MOUNT_POINT "/zImage") == kOldImages.at("zImage"));
        EXPECT_EQ(KESTBootPartitionLock(), 0);
        EXPECT_EQ(kest::test::SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
        EXPECT_TRUE(RootsOwnFolderAt(KEST_BOOT_MOUNT_POINT, 0700));
        EXPECT_TRUE(partition_->Files() == oldPartition_);
    }

    // The merge file collects the package's line of the kernel, which goes
    // in as the partition's list.
    void InstallKernel(const Plant *)
    {
        ASSERT_EQ(KESTBootInstallPatch(0), 0);
        EXPECT_TRUE(ReadFile(KEST_BOOT_MOUNT_POINT "/zImage") == kNewImages.at("zImage"));
        EXPECT_EQ(ReadFile(KEST_BOOT_MOUNT_POINT "/" KEST_CKSUM_LIST_NAME), kernelLine_);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_CKSUM_MERGE_FILE));
        EXPECT_EQ(ReadFile(KEST_CKSUM_MERGE_FILE), kernelLine_);
    }

    // The verification writes the output whatever stood there and reads
    // back its own sum: a good list holds, a wrong one does not. By name
    // the output is read only as root's own file.
    void VerifyList(const Plant *plant)
    {
        if (plant != nullptr) {
            EXPECT_EQ(KESTCksumOutputCheck("1", "2"),
                      plant->readable ? KEST_CKSUM_ERR_MISMATCH : KEST_CKSUM_ERR_OPEN);
        }
        WriteFile(std::string(kListed) + "/" KEST_CKSUM_LIST_NAME, goodList_);
        EXPECT_EQ(KESTCksumVerifyList(kListed, 1), 0);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_CKSUM_OUTPUT));
        WriteFile(std::string(kListed) + "/" KEST_CKSUM_LIST_NAME, badList_);
        EXPECT_EQ(KESTCksumVerifyList(kListed, 1), KEST_CKSUM_ERR_MISMATCH);
    }

    void SetProgress(const Plant *plant)
    {
        ino_t before = InodeAt(UPDT_PROGRESS_FILE);
        ASSERT_EQ(UPDTSetProgress('P', 42), 0);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(UPDT_PROGRESS_FILE));
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:42:      ");
        if (plant != nullptr && plant->rootsOwn) {
            EXPECT_EQ(InodeAt(UPDT_PROGRESS_FILE), before) << "root's own file is written in place";
        }
    }

    void SetMessage(const Plant *plant)
    {
        // Whatever the umask, the file is never one others may write.
        std::string before = plant != nullptr && plant->readable ? ReadFile(UPDT_MESSAGE_FILE) : "";
        mode_t mask = umask(0);
        UPDTSetMessage(kMessage);
        umask(mask);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(UPDT_MESSAGE_FILE));
        if (plant != nullptr) {
            EXPECT_EQ(ReadFile(UPDT_MESSAGE_FILE),
                      before + UPDT_MESSAGE_KEY "=\"" + std::string(kMessage) + "\"\n");
        } else {
            EXPECT_EQ(ReadFile(UPDT_MESSAGE_FILE),
                      UPDT_MESSAGE_KEY "=\"" + std::string(kMessage) + "\"\n");
        }
    }

    // The boot loader is compared through its padded copy: the same image
    // is skipped (a copy holding anything else would differ), a changed one
    // planned.
    void PlanBootLoader(const Plant *plant)
    {
        std::string image = flash_.parts[0].data;
        const bool changed = plant == nullptr && ++plans_ % 2 == 0;
        if (changed) {
            image[image.size() / 2] ^= 0x01;
        }
        kest::test::WritePackage({{"RedBoot.msys", image}});
        std::vector<FIS_DIR_ENTRY> fis(16);
        int bytes = 0;
        int count = KESTMTDGetPartitionInfo("/dev/mtd5", fis.data(), 16 * 256, &bytes);
        ASSERT_GT(count, 0);
        ASSERT_EQ(UPDTInitPatchInfo(fis.data(), count), 0);
        EXPECT_EQ(gPatchInfo[0].fneedupdate, changed ? 1 : 0);
        if (plant != nullptr) {
            EXPECT_FALSE(kest::test::Exists(KEST_FLASH_PADDED_COPY)) << "the copy is gone";
        }
        EXPECT_TRUE(kest::test::ReadFlash().Image() == flashBefore_);
    }

    // What must hold after every call, whatever stood at the name.
    void ExpectNothingOfRootsTouched(const std::string &path)
    {
        EXPECT_TRUE(kest::test::RootCanaryIntact());
        EXPECT_EQ(kest::test::RootLeftovers(path), std::vector<std::string>{});
        EXPECT_EQ(MountsAt(path), std::vector<std::string>{});
    }

    // Root lets go of what it left at the name, so that the user may race
    // for it again.
    static void GiveUpTheName(const std::string &path)
    {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && st.st_uid == 0) {
            if (S_ISDIR(st.st_mode)) {
                rmdir(path.c_str());
            } else {
                unlink(path.c_str());
            }
        }
    }

protected:
    std::unique_ptr<kest::test::BootPartition> partition_;
    Files oldPartition_;
    std::string kernelLine_;
    bool taken_ = false;
    std::string goodList_, badList_;
    kest::test::FlashLayout flash_;
    std::string flashBefore_;
    int plans_ = 0;
};

const Driver kDrivers[] = {
    {KEST_BOOT_MOUNT_POINT, &Sweep::BootPartitionAndPackage, &Sweep::TakeAndGiveBack, 20},
    {UPDT_PROGRESS_FILE, &Sweep::Nothing, &Sweep::SetProgress, 200},
    {UPDT_MESSAGE_FILE, &Sweep::Nothing, &Sweep::SetMessage, 100},
    {KEST_CKSUM_OUTPUT, &Sweep::ListedFile, &Sweep::VerifyList, 20},
    {KEST_CKSUM_MERGE_FILE, &Sweep::TakenPartition, &Sweep::InstallKernel, 8},
    {KEST_FLASH_PADDED_COPY, &Sweep::FlashAndItsDirectory, &Sweep::PlanBootLoader, 12},
};

std::string RowName(const testing::TestParamInfo<Driver> &info)
{
    std::string name;
    for (char c : kest::base::PathName(info.param.path)) {
        name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// Under umask 0, which lets through every bit an open asks for.
TEST_P(Sweep, WhateverALocalUserLaidThereFirst)
{
    const Driver &row = GetParam();
    kest::test::UmaskScope zero(0);
    for (const Plant &plant : kest::test::Plants()) {
        SCOPED_TRACE(plant.what);
        kest::test::ClearName(row.path);
        plant.lay(row.path);
        // Every name an aside could be given in advance is taken too.
        for (int n = 0; n < 4; ++n) {
            std::string aside = std::string(row.path) + ".untrusted." + std::to_string(n);
            ASSERT_EQ(mkdir(aside.c_str(), 0777), 0);
            ASSERT_EQ(chown(aside.c_str(), kest::test::kPlantingUser, kest::test::kPlantingUser),
                      0);
        }
        {
            kest::test::HangGuard guard(plant.what, 120);
            (this->*row.run)(&plant);
        }
        ExpectNothingOfRootsTouched(row.path);
    }
}

TEST_P(Sweep, AUserSpinningOnTheNameNeverWinsIt)
{
    const Driver &row = GetParam();
    kest::test::ClearName(row.path);
    kest::test::NameSpinner spinner(row.path);
    kest::test::HangGuard guard("calls under a spinning user", 240);
    ASSERT_TRUE(spinner.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; round < row.raceRounds && std::chrono::steady_clock::now() < deadline;
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        GiveUpTheName(row.path);
        (this->*row.run)(nullptr);
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_TRUE(kest::test::RootCanaryIntact());
    EXPECT_EQ(MountsAt(row.path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(UpdaterNames, Sweep, testing::ValuesIn(kDrivers), RowName);

// A name added to the updater's rows of the table comes with its driver.
TEST(UpdaterNames, EveryNameOfTheUpdaterHasADriver)
{
    std::set<std::string> driven;
    for (const Driver &row : kDrivers) {
        driven.insert(row.path);
    }
    // Swept with what a user can do at a key by
    // BootLock.TheSemaphoreIsRootsOwnWhateverAUserDidAtItsKey.
    driven.insert(KEST_SEM_NAME(KEST_BOOT_SEM_KEY));
    std::set<std::string> rows;
    for (const kest::core::SharedName *name = kest::core::SharedNames(); name->path != nullptr;
         ++name) {
        if (strcmp(name->user, "updater") == 0 || strcmp(name->user, "programs") == 0) {
            rows.insert(name->path);
        }
    }
    EXPECT_EQ(rows, driven);
}

}  // namespace updater_names_sweep
