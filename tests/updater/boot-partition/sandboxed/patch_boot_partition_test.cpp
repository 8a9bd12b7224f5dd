// Writing new boot images into a real loop-mounted boot partition: mark, save,
// install with the merged checksum list, verify after a remount, and the
// faults a real partition cannot be made to show on demand.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "plat_sync_sim.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/boot_partition.h"
#include "support/updater/cksum_list_writer.h"
#include "support/stand-ins/cutting_programs.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/harness/syslog_capture.h"
#include "boot-partition/boot_restore_mark.h"
#include "updt_boot.h"
#include "updt_cksum_list.h"
#include "updt_message.h"
#include "updt_volume.h"
#include "updt_workdir.h"

using kest::test::BootPartition;
using kest::test::CksumListEntry;
using kest::test::CksumListEntryFor;
using kest::test::CksumListLine;
using kest::test::CksumListText;
using kest::test::Exists;
using kest::test::IsMountPoint;
using kest::test::ReadFile;
using kest::test::SemaphoreValue;
using kest::test::SetKernelSwitch;
using kest::test::StandInCalls;
using kest::test::SyslogLike;
using kest::test::WriteFile;
using kest::test::WriteSettings;

namespace {

using Files = std::map<std::string, std::string>;

const std::string kPackage = "/volume1/upd@te";
const std::string kBackup = "/volume1/" KEST_BOOT_BACKUP_DIR;

// Contents that differ all through, so a flipped byte anywhere is seen.
std::string Image(const std::string &seed, size_t bytes)
{
    std::string data;
    data.reserve(bytes);
    unsigned state = 2166136261u;
    for (char c : seed) {
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    while (data.size() < bytes) {
        state = state * 1103515245u + 12345u;
        data.push_back(static_cast<char>(state >> 16));
    }
    return data;
}

const Files kOld = {{"zImage", Image("old kernel", 40000)},
                    {"rd.bin", Image("old ramdisk", 60000)},
                    {"vendor", Image("old vendor", 3000)}};
const Files kNew = {{"zImage", Image("new kernel", 50000)},
                    {"rd.bin", Image("new ramdisk", 70000)},
                    {"vendor", Image("new vendor", 4000)}};

// The fault knobs, reached from the hooks of the boot partition's calls.
struct Knobs {
    BootPartition *partition = nullptr;
    int flipInPauses = 0;  // the first N pauses leave a byte of zImage flipped
    int failTake = 0;      // the Nth take cannot mount
    int pauses = 0;
    int takes = 0;
    std::vector<unsigned> slept;
};
Knobs knobs;

void Pause(uint64_t microseconds)
{
    knobs.slept.push_back(static_cast<unsigned>(microseconds / 1000000));
    // The partition is given back now: what reaches the medium is changed
    // behind the updater's back.
    if (++knobs.pauses <= knobs.flipInPauses) {
        Files files = knobs.partition->Files();
        std::string &kernel = files["zImage"];
        kernel[kernel.size() / 2] ^= 0x5A;
        knobs.partition->Write({{"zImage", kernel}});
    }
}

int Mount(const char *source, const char *target, const char *type, unsigned long flags,
          const void *data)
{
    if (strcmp(type, "ext2") == 0 && ++knobs.takes == knobs.failTake) {
        errno = EIO;
        return -1;
    }
    return mount(source, target, type, flags, data);
}

// The package's list: its images' lines and a line of another file, as a
// package brings them.
std::string PackageList(const std::vector<std::string> &images)
{
    std::vector<CksumListEntry> entries;
    for (const std::string &name : images) {
        entries.push_back(CksumListEntryFor(kPackage, name));
    }
    entries.push_back(CksumListEntryFor(kPackage, "hda1.tgz"));
    return CksumListText(entries, true);
}

// The version keys of a system or package of this build.
std::vector<std::pair<std::string, std::string>> Version(const std::string &build)
{
    return {
        {"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "0"}, {"buildnumber", build}};
}

Files Without(Files files, const std::string &name)
{
    files.erase(name);
    return files;
}

struct AwayCut;

class BootPatch : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::InstallCksumStandIn();
        SetKernelSwitch("kest_dyn_module", "1");
        SetKernelSwitch("kest_install_flag", "0");
        kest::test::MountVolume("/volume1", 16ull << 20);
        WriteSettings("/etc.defaults/kestinfo.conf", {{"unique", "kest_ds411"}});
        WriteSettings("/etc.defaults/VERSION", Version("3800"));
        snprintf(gszVolume, sizeof gszVolume, "/volume1");
        snprintf(gszWorkDir, sizeof gszWorkDir, "%s", kPackage.c_str());
        std::copy(gKestBootPatchInfo, gKestBootPatchInfo + KEST_BOOT_PATCH_COUNT, gPatchInfo);
        gPatchCount = KEST_BOOT_PATCH_COUNT;
        saved_ = gKestBootOps;
        savedPause_ = kest::core::clockPause;
        kest::core::clockPause = Pause;
        gKestBootOps.mount = Mount;
        knobs = Knobs();
    }

    void TearDown() override
    {
        // Whatever happened, the partition is free for the others again.
        EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
        EXPECT_EQ(ReadFile(KEST_BOOT_INSTALL_FLAG), "0\n");
        EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
        gKestBootOps = saved_;
        kest::core::clockPause = savedPause_;
        EXPECT_EQ(chdir("/"), 0);
    }

    // The partition with the images of the running system and their list.
    void MakePartition(const Files &images, uint64_t bytes = 8ull << 20)
    {
        partition_.reset();
        partition_ = std::make_unique<BootPartition>(bytes);
        knobs.partition = partition_.get();
        const std::string stage = "/.sandbox/stage";
        std::vector<CksumListEntry> entries;
        Files files = images;
        for (const auto &[name, content] : images) {
            WriteFile(stage + "/" + name, content);
            entries.push_back(CksumListEntryFor(stage, name));
        }
        files[KEST_CKSUM_LIST_NAME] = CksumListText(entries, true);
        partition_->Write(files);
    }

    // Fills the partition until it has about `bytes` free (no less, less
    // than 8 KB more), with a file of its own: "filler".
    void LeaveFree(uint64_t bytes)
    {
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        const std::string filler = KEST_BOOT_MOUNT_POINT "/filler";
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        off_t size = 0;
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(fsync(fd), 0);
            struct statvfs fs;
            ASSERT_EQ(statvfs(KEST_BOOT_MOUNT_POINT, &fs), 0);
            int64_t left =
                static_cast<int64_t>(fs.f_bfree * fs.f_frsize) - static_cast<int64_t>(bytes);
            if (left >= 0 && left < 8192) {
                break;
            }
            if (left > 0) {
                // Written for real, so that its blocks are taken.
                std::string more(static_cast<size_t>(std::min<int64_t>(left, 1 << 20)) - 4096 + 1,
                                 'f');
                ASSERT_EQ(pwrite(fd, more.data(), more.size(), size),
                          static_cast<ssize_t>(more.size()));
                size += static_cast<off_t>(more.size());
            } else {
                size = std::max<off_t>(0, size + static_cast<off_t>(left) - 4096);
                ASSERT_EQ(ftruncate(fd, size), 0);
            }
        }
        close(fd);
        KESTBootPartitionLock();
    }

    // The inode of a file on the partition: a file written in place keeps it.
    static ino_t InodeOnPartition(const std::string &name)
    {
        struct stat st = {};
        EXPECT_EQ(KESTBootPartitionUnlock(), 0);
        EXPECT_EQ(stat((KEST_BOOT_MOUNT_POINT "/" + name).c_str(), &st), 0) << name;
        KESTBootPartitionLock();
        return st.st_ino;
    }

    // A run of the upgrade in a child, whose Nth copy (0: none) is cut as a
    // power cut would cut it (with the cutting cp); then the box starts
    // again. Its wait status.
    int UpgradeCutAt(unsigned cut, int fGroupUpdate = 0)
    {
        int status = kest::test::RunCutAt(
            cut, [fGroupUpdate] { return UPDTPatchBootPartition(fGroupUpdate, 0, nullptr); });
        // The start again: nothing mounted, the kernel's counts from zero.
        // The semaphore was taken with SEM_UNDO.
        umount(KEST_BOOT_MOUNT_POINT);
        SetKernelSwitch("kest_install_flag", "0");
        return status;
    }

    void CutEveryCopyInPlace(int group);
    void LayAwayCut(AwayCut *away);
    void AwayBack(const AwayCut &away);
    void RunThatWritesNothing();

    // The partition of kOld with about `free` bytes left (0: as made) and
    // the package kNew: the partition's files.
    Files OldPartitionAndNewPackage(uint64_t free)
    {
        MakePartition(kOld);
        if (free != 0) {
            LeaveFree(free);
        }
        Files files = partition_->Files();
        MakePackage(kNew);
        return files;
    }

    // The partition holding these files at its top and no other, as a fresh
    // one made with them would: a sweep lays its start again so, without a
    // file system made and each image summed anew at every step.
    void LayPartition(const Files &files)
    {
        for (const auto &[name, content] : partition_->Files()) {
            if (files.count(name) == 0) {
                partition_->Remove(name);
            }
        }
        partition_->Write(files);
    }

    // The package folder holding these files (a package's, as PackageFiles
    // read them) and no other, entered; the saved copies gone.
    void LayPackage(const Files &files)
    {
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
        for (const auto &[name, content] : files) {
            WriteFile(kPackage + "/" + name, content);
        }
        ASSERT_EQ(chdir(kPackage.c_str()), 0);
    }

    // The package folder's files as MakePackage wrote them.
    static Files PackageFiles()
    {
        Files files;
        for (const char *name :
             {"zImage", "rd.bin", "vendor", "hda1.tgz", "VERSION", KEST_CKSUM_LIST_NAME}) {
            if (Exists(kPackage + "/" + name)) {
                files[name] = ReadFile(kPackage + "/" + name);
            }
        }
        return files;
    }

    // The names of the restore marks at the partition's top.
    std::vector<std::string> Marks()
    {
        std::vector<std::string> marks;
        for (const auto &[name, content] : partition_->Files()) {
            if (name.rfind(".restore,", 0) == 0) {
                marks.push_back(name);
            }
        }
        return marks;
    }

    // The package directory with these images and its list, entered.
    void MakePackage(const Files &images, const std::string &build = "3810")
    {
        std::vector<std::string> names;
        for (const auto &[name, content] : images) {
            WriteFile(kPackage + "/" + name, content);
        }
        for (const char *name : {"zImage", "rd.bin", "vendor"}) {
            if (images.count(name) != 0) {
                names.push_back(name);
            }
        }
        WriteFile(kPackage + "/hda1.tgz", "root file system");
        auto version = Version(build);
        version.insert(version.begin(), {"unique", "kest_ds411"});
        for (const char *size : {"extractsize", "packageextractsize", "indexdbextractsize"}) {
            version.push_back({size, "1024"});
        }
        WriteSettings(kPackage + "/VERSION", version);
        WriteFile(kPackage + "/" KEST_CKSUM_LIST_NAME, PackageList(names));
        ASSERT_EQ(chdir(kPackage.c_str()), 0);
    }

    // The line of a list that names the image.
    static std::string LineNaming(const std::string &list, const std::string &name)
    {
        size_t at = list.find(" " + name + " ");
        if (at == std::string::npos) {
            return "(no line names " + name + ")";
        }
        size_t start = list.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return list.substr(start, list.find('\n', at) + 1 - start);
    }

    // The package's list lines of these images, in this order.
    static std::string LinesOf(const std::vector<std::string> &images)
    {
        std::string list = ReadFile(kPackage + "/" KEST_CKSUM_LIST_NAME);
        std::string lines;
        for (const std::string &name : images) {
            lines += LineNaming(list, name);
        }
        return lines;
    }

    // The partition's files once the whole package kNew is in.
    static Files Upgraded(Files files)
    {
        for (const char *name : {"zImage", "rd.bin", "vendor"}) {
            files[name] = kNew.at(name);
        }
        files[KEST_CKSUM_LIST_NAME] = LinesOf({"zImage", "rd.bin", "vendor"});
        return files;
    }

    // The last progress line without the blanks an older, longer one left.
    static std::string Progress()
    {
        std::string line = ReadFile("/tmp/update.progress");
        return line.substr(0, line.rfind(':'));
    }

    std::unique_ptr<BootPartition> partition_;
    KEST_BOOT_OPS saved_;
    void (*savedPause_)(uint64_t) = nullptr;
};

}  // namespace

TEST_F(BootPatch, InstallsEveryImageThePackageBrings)
{
    struct Case {
        const char *what;
        Files package;
        std::vector<std::string> installed;
    };
    const Case cases[] = {
        {"kernel, ramdisk and vendor data", kNew, {"zImage", "rd.bin", "vendor"}},
        {"no vendor data", Without(kNew, "vendor"), {"zImage", "rd.bin"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakePartition(kOld);
        MakePackage(c.package);
        knobs.slept.clear();

        ASSERT_EQ(UPDTPatchBootPartition(0, 0, nullptr), 0);

        Files files = partition_->Files();
        Files expected = kOld;
        for (const std::string &name : c.installed) {
            expected[name] = kNew.at(name);
        }
        expected[KEST_CKSUM_LIST_NAME] = LinesOf(c.installed);
        EXPECT_EQ(files, expected);
        for (const std::string &name : c.installed) {
            EXPECT_EQ(ReadFile(kBackup + "/" + name), kOld.at(name)) << name;
        }
        EXPECT_EQ(knobs.slept, std::vector<unsigned>{5});
        EXPECT_EQ(Progress(), "P:100");
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, MissingRamdiskEndsBeforeAnythingIsSaved)
{
    MakePartition(kOld);
    Files before = partition_->Files();
    MakePackage(Without(kNew, "rd.bin"));
    KEST_BOOT_STEP failed;
    EXPECT_EQ(UPDTPatchBootPartition(0, 0, &failed), 19);
    EXPECT_EQ(failed, KEST_BOOT_STEP_PLAN);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "boot_init_patch.cpp:%d Lake of rd.bin for upgrade"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_partition.cpp:%d fail to initialize patch info"));
    EXPECT_FALSE(Exists(kBackup));
    EXPECT_EQ(partition_->Files(), before);
    EXPECT_EQ(Progress(), "P:10");
}

TEST_F(BootPatch, FailedBackupEndsWithNothingInstalled)
{
    MakePartition(Without(kOld, "zImage"));
    MakePackage(kNew);
    KEST_BOOT_STEP failed;
    EXPECT_EQ(UPDTPatchBootPartition(0, 0, &failed), 15);
    EXPECT_EQ(failed, KEST_BOOT_STEP_BACKUP);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "boot_backup_patch.cpp:%d fail to backup images. "
                           "/bin/cp -f /tmp/bootmnt/zImage /volume1/kestb@ckup"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_partition.cpp:%d failed to backup images"));
    EXPECT_EQ(partition_->Files().count("zImage"), 0u);
}

TEST_F(BootPatch, AMediumThatCannotSyncStopsTheUpgradeBeforeItCountsOnIt)
{
    // The saved copies must be on the volume's medium before the first image
    // is touched; the new images on the partition's before the install is done.
    struct Case {
        const char *what;
        bool volume;
        int result;
        KEST_BOOT_STEP step;
        const char *logged;
        int group = 0;
        uint64_t free = 0;  // left on the partition; 0: as made
    };
    const Case cases[] = {
        {"the backup volume", true, 15, KEST_BOOT_STEP_BACKUP,
         "boot_backup_patch.cpp:%d fail to sync /volume1/" KEST_BOOT_BACKUP_DIR
         ", reason=[Input/output error]"},
        // It saves the images only for a write in place.
        {"the backup volume, a group update with room for the growth only", true, 16,
         KEST_BOOT_STEP_INSTALL,
         "boot_backup_patch.cpp:%d fail to sync /volume1/" KEST_BOOT_BACKUP_DIR
         ", reason=[Input/output error]",
         1, 40u << 10},
        // The mark first: nothing is written that it does not stand for.
        {"the boot partition", false, 16, KEST_BOOT_STEP_INSTALL,
         "boot_restore_mark.cpp:%d fail to write /tmp/bootmnt/.restore,%s, reason=[Input/output "
         "error]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Files before = OldPartitionAndNewPackage(c.free);
        ASSERT_EQ(kest::syncsim::FailSyncs(c.volume ? "/volume1" : partition_->Node(), EIO), 0);
        KEST_BOOT_STEP failed;
        EXPECT_EQ(UPDTPatchBootPartition(c.group, 0, &failed), c.result);
        EXPECT_EQ(failed, c.step);
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.logged));
        ASSERT_EQ(kest::syncsim::FailSyncs(c.volume ? "/volume1" : partition_->Node(), 0), 0);
        EXPECT_TRUE(partition_->Files() == before);
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, FailedInstallPutsTheOldImagesAndTheirListBack)
{
    struct Case {
        const char *what;
        uint64_t partitionBytes;
        uint64_t free;  // left on it; 0: as made
        std::string kernel;
        bool vendorLine;  // the package's list names the vendor data
        int repair;
        const char *build;
        bool syncFails;
        const char *logged;
        std::string ramdisk = {};  // empty: the package's as it is
    };
    const char *const noRoom =
        " the boot partition has %d KB free and the new images need %d KB "
        "more than the old ones: nothing is installed";
    const Case cases[] = {
        // Found before anything is touched.
        {"out of space", 1ull << 20, 0, Image("huge kernel", 2u << 20), true, 0, "3810", false,
         noRoom},
        // Kernel and ramdisk are on the partition when the vendor line is missed.
        {"no line for an image", 8ull << 20, 0, kNew.at("zImage"), false, 0, "3810", false,
         " Fail to get checksum. [/bin/grep -i vendor checksum.kest >> /tmp/checksum.kest.tmp]"},
        // The partition's own list is not mended either.
        {"repair of the same build, out of space", 1ull << 20, 0, Image("huge kernel", 2u << 20),
         true, 1, "3800", false, noRoom},
        // Every image and the merged list are in when the write-back fails:
        // beside the old ones, or in place of them.
        {"sync fails", 8ull << 20, 0, kNew.at("zImage"), true, 0, "3810", true,
         " Cmd [/bin/sync] fail, ret = 256"},
        {"sync fails, written in place", 8ull << 20, 40u << 10, kNew.at("zImage"), true, 0, "3810",
         true, " Cmd [/bin/sync] fail, ret = 256"},
        // The old kernel takes more room than the new one, the old ramdisk
        // less: only put back ramdisk first does the old set fit.
        {"sync fails, written in place, the kernel shrinks and the ramdisk grows", 8ull << 20,
         16u << 10, Image("small kernel", 20000), true, 0, "3810", true,
         " Cmd [/bin/sync] fail, ret = 256", Image("large ramdisk", 90000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakePartition(kOld, c.partitionBytes);
        if (c.free != 0) {
            LeaveFree(c.free);
        }
        Files before = partition_->Files();
        Files package = kNew;
        package["zImage"] = c.kernel;
        if (!c.ramdisk.empty()) {
            package["rd.bin"] = c.ramdisk;
        }
        MakePackage(package, c.build);
        if (!c.vendorLine) {
            WriteFile(kPackage + "/" KEST_CKSUM_LIST_NAME, PackageList({"zImage", "rd.bin"}));
        }
        const std::string sync = ReadFile("/bin/sync");
        if (c.syncFails) {
            kest::test::InstallStandIn("/bin/sync", "exit 1");
        }
        knobs.slept.clear();

        KEST_BOOT_STEP failed;
        EXPECT_EQ(UPDTPatchBootPartition(0, c.repair, &failed), 16);
        EXPECT_EQ(failed, KEST_BOOT_STEP_INSTALL);

        WriteFile("/bin/sync", sync, 0755);
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("boot_install_patch.cpp:%d") + c.logged));
        EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_partition.cpp:%d failed to install images"));
        EXPECT_TRUE(partition_->Files() == before);
        EXPECT_TRUE(Marks().empty()) << "the whole old set is back";
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        EXPECT_EQ(KESTCksumVerifyList(KEST_BOOT_MOUNT_POINT, 0), 0);
        KESTBootPartitionLock();
        EXPECT_TRUE(knobs.slept.empty());
        EXPECT_EQ(Progress(), "P:40");
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, VerificationRoundsInstallAgain)
{
    struct Case {
        int flips;
        int result;
        size_t rounds;
    };
    for (const Case &c : {Case{2, 0, 3}, Case{9, 21, 5}}) {
        SCOPED_TRACE(std::to_string(c.flips) + " flipped");
        MakePartition(kOld);
        MakePackage(kNew);
        knobs.flipInPauses = c.flips;
        knobs.pauses = 0;
        knobs.slept.clear();

        KEST_BOOT_STEP failed;
        EXPECT_EQ(UPDTPatchBootPartition(0, 0, &failed), c.result);
        EXPECT_EQ(failed, c.result == 0 ? KEST_BOOT_STEP_NONE : KEST_BOOT_STEP_VERIFY);

        EXPECT_EQ(knobs.slept, std::vector<unsigned>(c.rounds, 5));
        const std::string retry = "patch_boot_partition.cpp:%d failed to verify images, retry ";
        for (size_t round = 0; round <= 5; ++round) {
            bool failed = round < std::min<size_t>(c.rounds, c.flips);
            EXPECT_EQ(SyslogLike(LOG_ERR, retry + std::to_string(round)), failed) << round;
        }
        EXPECT_TRUE(SyslogLike(LOG_ERR, "KESTBootVerifyPatch(%d): fail to copy checksum file."));
        // An exhausted verification leaves the new images, flipped byte and all.
        Files files = partition_->Files();
        EXPECT_EQ(files.at("rd.bin"), kNew.at("rd.bin"));
        EXPECT_EQ(files.at("zImage") == kNew.at("zImage"), c.result == 0);
        EXPECT_EQ(files.at("zImage").size(), kNew.at("zImage").size());
        EXPECT_EQ(Progress(), c.result == 0 ? "P:100" : "P:60");
        // Images that never verified name the saved set until it is back.
        EXPECT_EQ(Marks().size(), c.result == 0 ? 0u : 1u);
        if (c.result != 0) {
            ASSERT_EQ(KESTBootPartitionUnlock(), 0);
            EXPECT_EQ(KESTBootRestorePatch(), 0);
            KESTBootPartitionLock();
            EXPECT_TRUE(Marks().empty());
            EXPECT_EQ(partition_->Files().at("zImage"), kOld.at("zImage"));
        }
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, GroupUpdateSavesNothingAndStopsAtTheFirstFailedRound)
{
    MakePartition(kOld);
    MakePackage(kNew);
    knobs.flipInPauses = 1;
    KEST_BOOT_STEP failed;
    EXPECT_EQ(UPDTPatchBootPartition(1, 0, &failed), 21);
    EXPECT_EQ(failed, KEST_BOOT_STEP_VERIFY);
    EXPECT_EQ(knobs.slept.size(), 1u);
    EXPECT_FALSE(Exists(kBackup));
}

TEST_F(BootPatch, FailedRetakeLeavesNothingHeld)
{
    MakePartition(kOld);
    MakePackage(kNew);
    knobs.failTake = 2;
    KEST_BOOT_STEP failed;
    EXPECT_EQ(UPDTPatchBootPartition(0, 0, &failed), 21);
    EXPECT_EQ(failed, KEST_BOOT_STEP_RETAKE);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "patch_boot_partition.cpp:%d fail to unlock boot partition"));
    EXPECT_EQ(partition_->Files().at("zImage"), kNew.at("zImage"));
}

TEST_F(BootPatch, RepairInstallsOnceAndMendsTheListOfTheSameBuild)
{
    struct Case {
        const char *build;
        bool listMended;
    };
    for (const Case &c : {Case{"3800", true}, Case{"3810", false}}) {
        SCOPED_TRACE(c.build);
        MakePartition(kOld);
        std::string oldList = partition_->Files().at(KEST_CKSUM_LIST_NAME);
        MakePackage(Without(kNew, "vendor"), c.build);
        knobs.slept.clear();

        EXPECT_EQ(UPDTPatchBootPartition(0, 1, nullptr), 0);

        Files files = partition_->Files();
        EXPECT_EQ(files.at("zImage"), kNew.at("zImage"));
        EXPECT_EQ(files.at("rd.bin"), kNew.at("rd.bin"));
        EXPECT_EQ(files.at("vendor"), kOld.at("vendor"));
        EXPECT_TRUE(knobs.slept.empty());
        std::string list = files.at(KEST_CKSUM_LIST_NAME);
        if (!c.listMended) {
            EXPECT_EQ(list, oldList);
        } else {
            // The vendor line stays, the other two are the package's, and the
            // trailer still adds up: the partition verifies strictly.
            EXPECT_NE(list.find(LineNaming(oldList, "vendor")), std::string::npos) << list;
            EXPECT_EQ(list.find(LineNaming(oldList, "zImage")), std::string::npos) << list;
            EXPECT_NE(list.find(LinesOf({"zImage", "rd.bin"})), std::string::npos) << list;
            ASSERT_EQ(KESTBootPartitionUnlock(), 0);
            EXPECT_EQ(KESTCksumVerifyList(KEST_BOOT_MOUNT_POINT, 1), 0) << list;
            KESTBootPartitionLock();
        }
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, AHostileNameInThePackageListRunsNoCommand)
{
    // A file of that name on the partition lets the verifier get as far as
    // the command; a shell would run the name's second half.
    const std::string hostile = "zImage;touch${IFS}pwned";
    Files old = kOld;
    old[hostile] = "payload";
    MakePartition(old);
    MakePackage(kNew);
    WriteFile(kPackage + "/" + hostile, "payload");
    std::string list = PackageList({"zImage", "rd.bin", "vendor"});
    WriteFile(kPackage + "/" KEST_CKSUM_LIST_NAME,
              CksumListLine(CksumListEntryFor(kPackage, hostile)) + list);

    EXPECT_EQ(UPDTPatchBootPartition(0, 0, nullptr), 0);

    for (const std::string &dir : {std::string("/"), kPackage, std::string("/tmp")}) {
        EXPECT_FALSE(Exists(dir + "/pwned")) << dir;
    }
    bool checkedAsOneName = false;
    for (const std::string &call : StandInCalls()) {
        checkedAsOneName =
            checkedAsOneName || call == "/usr/bin/cksum -o 3 " KEST_BOOT_MOUNT_POINT "/" + hostile;
    }
    EXPECT_TRUE(checkedAsOneName);
}

TEST_F(BootPatch, TheVolumeNameReachesNoShell)
{
    // A failed install, once the images are in, so that the saved images are
    // put back too.
    const std::string volume = "/volume1/$(touch /tmp/pwned)";
    snprintf(gszVolume, sizeof gszVolume, "%s", volume.c_str());
    MakePartition(kOld);
    Files before = partition_->Files();
    MakePackage(kNew);
    const std::string sync = ReadFile("/bin/sync");
    kest::test::InstallStandIn("/bin/sync", "exit 1");

    EXPECT_EQ(UPDTPatchBootPartition(0, 0, nullptr), 16);
    WriteFile("/bin/sync", sync, 0755);

    EXPECT_FALSE(Exists("/tmp/pwned"));
    EXPECT_TRUE(ReadFile(volume + "/" KEST_BOOT_BACKUP_DIR "/zImage") == kOld.at("zImage"));
    EXPECT_TRUE(partition_->Files() == before);
    kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, volume});
}

TEST_F(BootPatch, FilesInTmpAreNotWrittenThroughLinks)
{
    MakePartition(kOld);
    MakePackage(kNew);
    WriteFile("/tmp/victim", "keep me");
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/" KEST_CKSUM_LIST_NAME ".tmp"), 0);
    // Folders at the checksum output and at the names an earlier scheme put
    // it aside to must not fail every verification round.
    for (const std::string suffix : {"", ".untrusted.0", ".untrusted.1", ".untrusted.2"}) {
        kest::sandbox::MakeDirs(KEST_CKSUM_OUTPUT + suffix);
    }
    EXPECT_EQ(UPDTPatchBootPartition(0, 0, nullptr), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep me");
    EXPECT_TRUE(partition_->Files()[KEST_CKSUM_LIST_NAME] ==
                LinesOf({"zImage", "rd.bin", "vendor"}));
}

TEST_F(BootPatch, ACutInAnyCopyLeavesEveryImageWholeAndAnotherRunMendsIt)
{
    // Each copy of the upgrade in turn is cut in its middle: the process
    // stops there, the box starts again, and the partition must still boot
    // the old image or the new one. Once an image is touched, the saved
    // copies are complete. The next upgrade then goes through.
    auto upgrade = [&](unsigned cut) { return UpgradeCutAt(cut); };
    const char *kBooted[] = {"zImage", "rd.bin", "vendor", KEST_CKSUM_LIST_NAME};
    // The partition as it was, and as a whole upgrade leaves it.
    MakePartition(kOld);
    const Files before = partition_->Files();
    MakePackage(kNew);
    const Files package = PackageFiles();
    Files after = kNew;
    after[KEST_CKSUM_LIST_NAME] = LinesOf({"zImage", "rd.bin", "vendor"});
    auto prepare = [&]() {
        LayPartition(before);
        LayPackage(package);
    };
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    ASSERT_EQ(upgrade(0), 0);
    ASSERT_TRUE(partition_->Files() == after);
    const unsigned copies = kest::test::CuttingProgramRuns();
    ASSERT_GE(copies, 8u) << "four saved, three images and the list put in";

    size_t touched = 0;
    for (unsigned cut = 1; cut <= copies; ++cut) {
        SCOPED_TRACE("cut in copy " + std::to_string(cut));
        prepare();
        int status = upgrade(cut);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;

        Files files = partition_->Files();
        bool changed = false;
        for (const char *name : kBooted) {
            const std::string &now = files[name];
            EXPECT_TRUE(now == before.at(name) || now == after.at(name))
                << name << ": " << now.size() << " bytes, neither old nor new";
            changed = changed || now != before.at(name);
        }
        if (changed) {
            ++touched;
            for (const char *name : kBooted) {
                EXPECT_TRUE(Exists(kBackup + "/" + name) &&
                            ReadFile(kBackup + "/" + name) == before.at(name))
                    << name << " not saved whole before the partition was touched";
            }
        }
        EXPECT_EQ(upgrade(0), 0);
        EXPECT_TRUE(partition_->Files() == after);
    }
    EXPECT_GT(touched, 0u) << "no cut fell after the first image went in";
}

// The restore on its own, on a taken partition, after a real backup and install.
TEST_F(BootPatch, RestorePutsBackOnlyWhatThisRunSaved)
{
    struct Case {
        const char *what;
        bool backup;
        int result;
        Files after;
    };
    // An older run left copies; this run's partition has no vendor data.
    Files leftovers = {{"zImage", "ancient kernel"}, {"vendor", "ancient vendor"}};
    const Case cases[] = {
        {"with this run's backup", true, 0, Without(kOld, "vendor")},
        {"without a backup (-g)", false, -1, kNew},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakePartition(Without(kOld, "vendor"));
        MakePackage(kNew);
        for (const auto &[name, content] : leftovers) {
            WriteFile(kBackup + "/" + name, content);
        }
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        ASSERT_EQ(KESTBootInitPatch(), 0);
        if (c.backup) {
            ASSERT_EQ(KESTBootBackupPatch(), 0);
        }
        ASSERT_EQ(KESTBootInstallPatch(0), 0);
        EXPECT_EQ(KESTBootRestorePatch(), c.result);
        KESTBootPartitionLock();

        Files files = partition_->Files();
        files.erase(KEST_CKSUM_LIST_NAME);
        EXPECT_EQ(files, c.after);
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

namespace {

// /bin/cp that cannot read one file, as a bad block of the medium leaves it.
void RefuseToCopy(const std::string &source)
{
    if (!Exists("/.sandbox/cp.real")) {
        WriteFile("/.sandbox/cp.real", ReadFile("/bin/cp"), 0755);
    }
    kest::test::InstallStandIn("/bin/cp", "if [ \"$2\" = '" + source +
                                              "' ]; then\n"
                                              "  echo \"cp: error reading '$2'\" >&2; exit 1\n"
                                              "fi\n"
                                              "exec /.sandbox/cp.real \"$@\"\n");
}

void CopyAgain()
{
    WriteFile("/bin/cp", ReadFile("/.sandbox/cp.real"), 0755);
}

}  // namespace

namespace {

// What the run left for the user in the message file, "" for nothing; the
// file goes, for the next case.
std::string TakeMessage()
{
    std::string text = Exists(UPDT_MESSAGE_FILE) ? ReadFile(UPDT_MESSAGE_FILE) : "";
    unlink(UPDT_MESSAGE_FILE);
    return text;
}

const char kNoRoomMessage[] =
    "extramsg=\"The boot partition has no room for the new images: nothing was installed.\"\n";
const char kNoSaveMessage[] =
    "extramsg=\"Insufficient capacity for update. Please make sure the volume has room to save "
    "the boot images, then upgrade again.\"\n";

}  // namespace

TEST_F(BootPatch, ThePartitionsRoomDecidesHowTheImagesGoIn)
{
    // A second copy of each image beside the old one, then renamed; in place
    // when only their growth fits, from the saved copies (which a group
    // update, that otherwise saves nothing, saves then); nothing at all when
    // even the growth does not fit. The growth here is about 20 KB, a second
    // copy 80 KB.
    struct Case {
        const char *what;
        uint64_t free;  // 0: the partition as made
        int group;
        int result;
        bool inPlace;
        bool saved;
        std::vector<const char *> logged;
    };
    const char *const inPlace =
        "boot_install_patch.cpp:%d the boot partition has %d KB free, not the %d KB a second copy "
        "of the images needs: they are written in place, the saved ones kept to put back";
    const char *const savedFirst =
        "boot_install_patch.cpp:%d the boot partition has %d KB free, not the %d KB a second copy "
        "of the images needs: the images on it are saved first";
    const char *const noRoom =
        "boot_install_patch.cpp:%d the boot partition has %d KB free and the new images need %d "
        "KB more than the old ones: nothing is installed";
    const Case cases[] = {
        {"room for a second copy", 0, 0, 0, false, true, {}},
        {"room for a second copy, a group update", 0, 1, 0, false, false, {}},
        {"room for the growth only", 40u << 10, 0, 0, true, true, {inPlace}},
        {"room for the growth only, a group update",
         40u << 10,
         1,
         0,
         true,
         true,
         {savedFirst, inPlace}},
        {"too little room for the growth", 8u << 10, 0, 16, false, true, {noRoom}},
        {"too little room for the growth, a group update", 8u << 10, 1, 16, false, false, {noRoom}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Files before = OldPartitionAndNewPackage(c.free);
        ino_t kernel = InodeOnPartition("zImage");
        knobs.slept.clear();

        KEST_BOOT_STEP failed;
        EXPECT_EQ(UPDTPatchBootPartition(c.group, 0, &failed), c.result);

        Files files = partition_->Files();
        if (c.result == 0) {
            EXPECT_TRUE(files == Upgraded(before));
            EXPECT_EQ(InodeOnPartition("zImage") == kernel, c.inPlace);
            EXPECT_EQ(Progress(), "P:100");
        } else {
            EXPECT_EQ(failed, KEST_BOOT_STEP_INSTALL);
            EXPECT_TRUE(files == before) << "nothing on it changes";
            EXPECT_FALSE(SyslogLike(LOG_ERR, "%s Restore [%s] fail, remove it from kestboot"));
            EXPECT_TRUE(knobs.slept.empty());
        }
        // Saved whole, the list too, before the first image was written.
        EXPECT_EQ(Exists(kBackup), c.saved);
        for (const char *name : {"zImage", "rd.bin", "vendor", KEST_CKSUM_LIST_NAME}) {
            EXPECT_TRUE(!c.saved || ReadFile(kBackup + "/" + name) == before.at(name)) << name;
        }
        for (const char *line : c.logged) {
            EXPECT_TRUE(SyslogLike(line == noRoom ? LOG_ERR : LOG_WARNING, line)) << line;
        }
        EXPECT_EQ(TakeMessage(), c.result == 0 ? "" : kNoRoomMessage);
        EXPECT_TRUE(Marks().empty());
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, AnImageThatCannotBeSavedKeepsOnlyTheInPlaceWriteFromTheRun)
{
    // The install overwrites an optional image and the list whether or not
    // they were saved: only a write in place, which a cut leaves to be put
    // back from a whole saved set, needs them. The images must be saved.
    struct Case {
        const char *what;
        const char *unreadable;
        uint64_t free;  // 0: the partition as made
        int result;
        int priority;
        const char *logged;
        int group = 0;
        const char *message = "";  // what the user is told
    };
    const Case cases[] = {
        {"vendor data, room for a second copy", "vendor", 0, 0, LOG_WARNING,
         "boot_backup_patch.cpp:%d fail to backup images. /bin/cp -f /tmp/bootmnt/vendor "
         "/volume1/kestb@ckup: vendor cannot be put back, the install goes on"},
        {"the list, room for a second copy", KEST_CKSUM_LIST_NAME, 0, 0, LOG_WARNING,
         "boot_backup_patch.cpp:%d fail to backup checksum.kest: the old images cannot be put "
         "back, the install goes on"},
        {"vendor data, room for the growth only", "vendor", 40u << 10, 16, LOG_ERR,
         "boot_install_patch.cpp:%d the boot partition has %d KB free, not the %d KB a second "
         "copy of the images needs, and no copy of vendor was saved to put back should they be "
         "written in place: nothing is installed",
         0, kNoSaveMessage},
        {"the list, room for the growth only", KEST_CKSUM_LIST_NAME, 40u << 10, 16, LOG_ERR,
         "boot_install_patch.cpp:%d the boot partition has %d KB free, not the %d KB a second "
         "copy of the images needs, and no copy of checksum.kest was saved to put back should "
         "they be written in place: nothing is installed",
         0, kNoSaveMessage},
        // A group update saves only when the images must go in place: on a
        // tight partition whose volume cannot take the saved copies.
        {"the kernel, room for the growth only, a group update", "zImage", 40u << 10, 16, LOG_ERR,
         "boot_install_patch.cpp:%d the images on the boot partition could not be saved to put "
         "back should they be written in place: nothing is installed",
         1, kNoSaveMessage},
        {"the kernel", "zImage", 0, 15, LOG_ERR,
         "boot_backup_patch.cpp:%d fail to backup images. /bin/cp -f /tmp/bootmnt/zImage "
         "/volume1/kestb@ckup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Files before = OldPartitionAndNewPackage(c.free);
        RefuseToCopy(KEST_BOOT_MOUNT_POINT "/" + std::string(c.unreadable));

        EXPECT_EQ(UPDTPatchBootPartition(c.group, 0, nullptr), c.result);
        CopyAgain();

        EXPECT_TRUE(SyslogLike(c.priority, c.logged));
        EXPECT_EQ(TakeMessage(), c.message);
        EXPECT_TRUE(partition_->Files() == (c.result == 0 ? Upgraded(before) : before));
        EXPECT_TRUE(Marks().empty());
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}

TEST_F(BootPatch, TheMarkTakesNoRoomOfThePartition)
{
    // On a partition with room only for what the images grow by, the mark
    // must not take the block the last of them needs.
    MakePartition(kOld);
    MakePackage(kNew);
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    ASSERT_EQ(KESTBootInitPatch(), 0);
    ASSERT_EQ(KESTBootBackupPatch(), 0);
    struct statvfs unmarked, marked;
    ASSERT_EQ(statvfs(KEST_BOOT_MOUNT_POINT, &unmarked), 0);
    updt::boot::RestoreMark written;
    ASSERT_TRUE(updt::boot::MarkForRestore(&written));
    ASSERT_EQ(statvfs(KEST_BOOT_MOUNT_POINT, &marked), 0);
    updt::boot::MarkFound found;
    ASSERT_TRUE(updt::boot::FindRestoreMark(&found));
    EXPECT_TRUE(updt::boot::ClearRestoreMark());
    KESTBootPartitionLock();

    EXPECT_EQ(marked.f_bfree, unmarked.f_bfree);
    ASSERT_TRUE(found.parsed);
    ASSERT_EQ(found.marks.size(), 1u);
    EXPECT_EQ(found.marks[0].volume, "/volume1");
    ASSERT_EQ(found.marks[0].set.size(), 4u);
    for (const updt::boot::MarkedFile &file : found.marks[0].set) {
        EXPECT_TRUE(file.put) << file.file;
        EXPECT_EQ(file.size, std::to_string(ReadFile(kBackup + "/" + file.file).size()));
        EXPECT_EQ(file.crc,
                  std::to_string(kest::test::PosixCksumOf(ReadFile(kBackup + "/" + file.file))));
    }
    EXPECT_TRUE(Marks().empty());
}

namespace {

// The mark of a run on a tight partition cut while it wrote the ramdisk in
// place: the saves are copies 1 to 4, the kernel 5, the ramdisk 6.
constexpr unsigned kCutInTheRamdisk = 6;

const char *const kPutBack =
    "boot_recover_patch.cpp:%d the run of %s (process %d) stopped while it wrote the boot "
    "partition: the images it replaced are put back from ";

}  // namespace

// Written in place, a cut image is neither old nor new: the mark on the
// partition says so from before the first write, and the next run puts the
// whole old set back before it does anything else (one that stops right
// after shows it). A full run then goes through (once: the cuts in the
// rename's copies show it for every cut).
void BootPatch::CutEveryCopyInPlace(int group)
{
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    Files before, after;
    auto prepare = [&]() {
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
        before = OldPartitionAndNewPackage(40u << 10);
        after = Upgraded(before);
    };
    prepare();
    ASSERT_EQ(UpgradeCutAt(0, group), 0);
    ASSERT_TRUE(partition_->Files() == after);
    const unsigned copies = kest::test::CuttingProgramRuns();
    ASSERT_GE(copies, 8u) << "four saved, three images and the list put in";

    // The cuts in the four copies saved first touch nothing: the test of the
    // copies beside the old ones has them.
    size_t mixed = 0;
    for (unsigned cut = 5; cut <= copies; ++cut) {
        SCOPED_TRACE("cut in copy " + std::to_string(cut));
        prepare();
        ASSERT_TRUE(WIFSIGNALED(UpgradeCutAt(cut, group)));
        bool touched = !(partition_->Files() == before);
        if (touched) {
            ++mixed;
            EXPECT_EQ(Marks().size(), 1u) << "touched, and not marked";
            for (const char *name : {"zImage", "rd.bin", "vendor", KEST_CKSUM_LIST_NAME}) {
                EXPECT_TRUE(ReadFile(kBackup + "/" + name) == before.at(name)) << name;
            }
        }
        ASSERT_EQ(unlink((kPackage + "/rd.bin").c_str()), 0);
        EXPECT_EQ(WEXITSTATUS(UpgradeCutAt(0, group)), 19);
        EXPECT_TRUE(partition_->Files() == before) << "the old set, whole";
        EXPECT_TRUE(Marks().empty());

        if (touched && mixed == 1) {
            MakePackage(kNew);
            after = Upgraded(before);
            EXPECT_EQ(UpgradeCutAt(0, group), 0);
            EXPECT_TRUE(partition_->Files() == after);
        }
    }
    EXPECT_EQ(mixed, copies - 4) << "every cut from the first image on touched the partition";
    EXPECT_TRUE(SyslogLike(LOG_WARNING, kPutBack + kBackup));
}

TEST_F(BootPatch, ACutWhileTheImagesGoInPlaceIsPutRightByTheNextRun)
{
    CutEveryCopyInPlace(0);
}

TEST_F(BootPatch, ACutWhileAGroupUpdateWritesInPlaceIsPutRightByTheNextRun)
{
    // The group update saves the images first for it.
    CutEveryCopyInPlace(1);
}

TEST_F(BootPatch, AMarkIsPutRightByARunOnAnotherVolume)
{
    // The saved copies stay on the volume of the run that made them; the mark
    // on the partition names it.
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    Files before = OldPartitionAndNewPackage(40u << 10);
    ASSERT_TRUE(WIFSIGNALED(UpgradeCutAt(kCutInTheRamdisk)));
    ASSERT_EQ(Marks().size(), 1u);

    kest::test::MountVolume("/volume2", 16ull << 20);
    snprintf(gszVolume, sizeof gszVolume, "/volume2");
    ASSERT_EQ(unlink((kPackage + "/rd.bin").c_str()), 0);
    EXPECT_EQ(WEXITSTATUS(UpgradeCutAt(0)), 19);
    EXPECT_TRUE(partition_->Files() == before) << "the old set, whole";
    EXPECT_TRUE(SyslogLike(LOG_WARNING, kPutBack + kBackup));

    MakePackage(kNew);
    EXPECT_EQ(UpgradeCutAt(0), 0);
    EXPECT_TRUE(partition_->Files() == Upgraded(before));
    EXPECT_EQ(ReadFile("/volume2/" KEST_BOOT_BACKUP_DIR "/zImage"), kOld.at("zImage"));
}

namespace {

const std::string kAway = "/volume9";
const std::string kAwayBackup = kAway + "/" KEST_BOOT_BACKUP_DIR;

// A run with its copies on kAway cut in the ramdisk, kAway then gone.
struct AwayCut {
    Files before;   // the partition before the run
    Files package;  // the package folder
    Files cut;      // the partition the cut left, with the mark
    Files copies;   // the copies the run saved
    std::string mark;
};

}  // namespace

// The partition and package of `away` laid (again), kAway not there.
void BootPatch::LayAwayCut(AwayCut *away)
{
    if (away->cut.empty()) {
        away->before = OldPartitionAndNewPackage(40u << 10);
        away->package = PackageFiles();
        ASSERT_TRUE(WIFSIGNALED(UpgradeCutAt(kCutInTheRamdisk)));
        std::vector<std::string> marks = Marks();
        ASSERT_EQ(marks.size(), 1u);
        updt::boot::RestoreMark mark;
        ASSERT_TRUE(updt::boot::ParseRestoreMarkName(marks[0], &mark));
        mark.volume = kAway;
        away->mark = updt::boot::RestoreMarkName(mark);
        partition_->Remove(marks[0]);
        partition_->Write({{away->mark, ""}});
        away->cut = partition_->Files();
        for (const char *name : {"zImage", "rd.bin", "vendor", KEST_CKSUM_LIST_NAME}) {
            away->copies[name] = ReadFile(kBackup + "/" + name);
        }
    }
    umount2(kAway.c_str(), MNT_DETACH);
    LayPartition(away->cut);
    LayPackage(away->package);
}

// kAway back, with the copies the cut run saved.
void BootPatch::AwayBack(const AwayCut &away)
{
    kest::test::MountVolume(kAway, 16ull << 20);
    for (const auto &[name, content] : away.copies) {
        WriteFile(kAwayBackup + "/" + name, content);
    }
}

// A run that stops before it writes the partition (the package has no
// ramdisk).
void BootPatch::RunThatWritesNothing()
{
    ASSERT_EQ(unlink((kPackage + "/rd.bin").c_str()), 0);
    EXPECT_EQ(WEXITSTATUS(UpgradeCutAt(0)), 19);
}

TEST_F(BootPatch, AMarkWhoseVolumeIsNotThereWaitsForARunThatFindsIt)
{
    // The saved copies are on a volume that is not there at the next run (a
    // disk taken out, a pool not yet up): the mark stays, said so, until a
    // run finds the volume and puts the set back. A run that writes the
    // whole new set meanwhile leaves neither mark.
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    AwayCut away;
    {
        SCOPED_TRACE("a run without the volume, then one with it");
        LayAwayCut(&away);
        RunThatWritesNothing();
        EXPECT_TRUE(partition_->Files() == away.cut) << "the mark and what the cut left";
        EXPECT_TRUE(SyslogLike(
            LOG_WARNING,
            "boot_recover_patch.cpp:%d the run of %s (process %d) stopped while it wrote the "
            "boot partition, and " +
                kAway +
                ", which holds the images it replaced, is not there: the restore mark stays for "
                "a run that finds it, and the boot partition keeps what it holds: zImage (50000 "
                "bytes), rd.bin (35000 bytes), vendor (3000 bytes), checksum.kest (%d bytes), "
                "which do not verify against its checksum list"));
        AwayBack(away);
        EXPECT_EQ(WEXITSTATUS(UpgradeCutAt(0)), 19);
        EXPECT_TRUE(partition_->Files() == away.before) << "the old set, whole";
        EXPECT_TRUE(SyslogLike(LOG_WARNING, kPutBack + kAwayBackup));
    }
    {
        SCOPED_TRACE("a whole run without the volume");
        LayAwayCut(&away);
        ASSERT_EQ(UpgradeCutAt(0), 0);
        EXPECT_TRUE(partition_->Files() == Upgraded(away.before));
        EXPECT_TRUE(SyslogLike(LOG_WARNING,
                               "boot_install_patch.cpp:%d the new images are all in: the restore "
                               "mark of the run of %s (process %d) is removed"));
        AwayBack(away);
        RunThatWritesNothing();
        EXPECT_TRUE(partition_->Files() == Upgraded(away.before)) << "nothing older put back";
    }
}

TEST_F(BootPatch, ACutBesideAMarkWhoseVolumeIsNotThereLeavesBothSetsToGoBack)
{
    // The run without the mark's volume marks its own set beside the older
    // mark from its first write: cut in any of its copies, once the volume is
    // back both sets go back, newest first, to the partition before either.
    // A cut in the four copies it saves first leaves the partition as a run
    // that writes nothing does (the test before this one).
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    AwayCut away;
    LayAwayCut(&away);
    ASSERT_EQ(UpgradeCutAt(0), 0);
    const unsigned copies = kest::test::CuttingProgramRuns();
    ASSERT_GE(copies, 8u) << "four saved, three images and the list put in";
    unsigned beside = 0;
    for (unsigned at = 5; at <= copies; ++at) {
        SCOPED_TRACE("the run without the volume cut in copy " + std::to_string(at));
        LayAwayCut(&away);
        ASSERT_TRUE(WIFSIGNALED(UpgradeCutAt(at)));
        std::vector<std::string> marks = Marks();
        EXPECT_TRUE(std::find(marks.begin(), marks.end(), away.mark) != marks.end())
            << "the older mark kept";
        beside += marks.size() == 2 ? 1 : 0;
        AwayBack(away);
        RunThatWritesNothing();
        EXPECT_TRUE(partition_->Files() == away.before) << "the set before both runs, whole";
    }
    EXPECT_EQ(beside, copies - 4) << "marked beside the older mark from the first write on";
}

TEST_F(BootPatch, AMarkWhoseSetIsNotWholeIsRemovedAndTheRunGoesOn)
{
    // The next run puts back only the set the mark names, whole: copies gone,
    // or saved again since, would put back a set that never was. The mark
    // then goes, logged with what the partition holds, and the upgrade goes
    // through from there.
    struct Case {
        const char *what;
        std::function<void(const std::string &mark)> change;
        const char *why;
    };
    const Case cases[] = {
        {"the saved copies are gone",
         [](const std::string &) {
             kest::sandbox::RunProgram({"/bin/rm", "-rf", kBackup});
         },
         "/volume1/kestb@ckup/zImage is gone"},
        {"a saved copy was saved again since",
         [](const std::string &) { WriteFile(kBackup + "/rd.bin", Image("other ramdisk", 60000)); },
         "/volume1/kestb@ckup/rd.bin holds 60000 bytes of checksum %d, not the 60000 bytes of "
         "checksum %d saved"},
    };
    kest::test::InstallCuttingPrograms({"/bin/cp"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
        Files before = OldPartitionAndNewPackage(40u << 10);
        ASSERT_TRUE(WIFSIGNALED(UpgradeCutAt(kCutInTheRamdisk)));
        std::vector<std::string> marks = Marks();
        ASSERT_EQ(marks.size(), 1u);
        c.change(marks[0]);

        EXPECT_EQ(UpgradeCutAt(0), 0);

        EXPECT_TRUE(SyslogLike(
            LOG_WARNING,
            std::string("boot_restore_mark.cpp:%d the run of %s (process %d) stopped while it "
                        "wrote the boot partition, and ") +
                c.why +
                ": the restore mark is removed, and the boot partition keeps what it holds: "
                "zImage (50000 bytes), rd.bin (35000 bytes), vendor (3000 bytes), checksum.kest "
                "(%d bytes), which do not verify against its checksum list"));
        EXPECT_TRUE(partition_->Files() == Upgraded(before));
        EXPECT_TRUE(Marks().empty());
    }
}

TEST_F(BootPatch, AMarkThatNamesNoSetIsRemovedAndNothingElseIsTouched)
{
    // What other processes that mount the partition may leave under a
    // mark's name: nothing it names is followed or put back, the name goes
    // (a regular file's; anything else is not ours), and the run goes on
    // from the partition as it is (here: up to the package's missing
    // ramdisk).
    struct Case {
        const char *what;
        std::vector<std::string> marks;
    };
    const Case cases[] = {
        {"a file that is not the partition's",
         {".restore,1766000000,4242,%2fvolume1,put=passwd=5=5"}},
        {"no mark at all", {".restore,anything"}},
        {"two marks of one run",
         {".restore,1,2,%2fvolume1,remove=vendor", ".restore,1,2,%2fvolume1,remove=zImage"}},
        {"two marks of one time",
         {".restore,1,2,%2fvolume1,remove=vendor", ".restore,1,3,%2fvolume1,remove=zImage"}},
    };
    const std::string passwd = ReadFile("/etc/passwd");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakePartition(kOld);
        Files before = partition_->Files();
        MakePackage(Without(kNew, "rd.bin"));
        std::string names;
        for (const std::string &mark : c.marks) {
            partition_->Write({{mark, ""}});
            names += (names.empty() ? "" : ", ") + std::string("%s");
        }
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        ASSERT_EQ(symlink("/etc/passwd", KEST_BOOT_MOUNT_POINT "/.restore,link"), 0);
        KESTBootPartitionLock();

        EXPECT_EQ(UPDTPatchBootPartition(0, 0, nullptr), 19);

        EXPECT_TRUE(SyslogLike(LOG_WARNING,
                               "boot_restore_mark.cpp:%d the boot partition holds " + names +
                                   ", which name no one set of saved images: the restore mark "
                                   "is removed, and the boot partition keeps what it holds: "
                                   "zImage (40000 bytes), rd.bin (60000 bytes), vendor (3000 "
                                   "bytes), checksum.kest (%d bytes), which verify against its "
                                   "checksum list"));
        EXPECT_TRUE(partition_->Files() == before);
        EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
        ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        char target[64] = "";
        EXPECT_GT(readlink(KEST_BOOT_MOUNT_POINT "/.restore,link", target, sizeof target - 1), 0)
            << "a link is not ours";
        KESTBootPartitionLock();
        kest::sandbox::RunProgram({"/bin/rm", "-rf", kPackage, kBackup});
    }
}
