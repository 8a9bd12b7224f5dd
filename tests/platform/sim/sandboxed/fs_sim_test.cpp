// The file-system kinds a test marks on its volumes, and the mount-table line
// the same description gives.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mntent.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat_fs_sim.h"
#include "plat_statfs.h"
#include "unique_fd.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"

using kest::test::SimulatedVolume;

namespace {

// Marks volumes with a file-system kind and checks that a path and a descriptor both report that
// kind's magic number, on the mount point and on a file below it. MountSimulatedVolume takes one
// SimulatedVolume for the mount and its mark, and MountLine and MountTableText turn the same
// description into mount-table text, which is read back with getmntent. The magic is cut to 32
// bits here because f_type can be signed: 0xFF534D42 would otherwise be sign-extended and miss its
// constant.
unsigned long MagicOf(const char *path)
{
    struct statfs st;
    EXPECT_EQ(PlatStatfs(path, &st), 0) << path << ": " << strerror(errno);
    return static_cast<unsigned long>(st.f_type) & 0xFFFFFFFFul;
}

// The same asked through a descriptor of the path.
unsigned long DescriptorMagicOf(const char *path)
{
    // Read-only, since the path may be a directory, which cannot be opened for writing.
    kest::base::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.Valid()) << path << ": " << strerror(errno);
    struct statfs st;
    EXPECT_EQ(PlatFstatfs(fd.Get(), &st), 0) << path << ": " << strerror(errno);
    return PlatStatfsMagic(&st);
}

}  // namespace

TEST(FsKindSimulation, AMarkedVolumeAnswersItsKindEverywhereOnIt)
{
    const struct {
        SimulatedVolume volume;
        unsigned long magic;
    } cases[] = {
        {{"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"}, 0x4D44},
        {{"/volumeUSB2/usbshare", "ntfs", "/dev/sdr1"}, 0x5346544E},
        {{"/volumeUSB3/usbshare", "fuseblk", "/dev/sds1"}, 0x65735546},
        {{"/volumeSATA1/satashare1-1", "cifs", "//server/share"}, 0xFF534D42},
        {{"/volume2", "hfsplus", "/dev/sdt2", "rw", 16u << 20, "ext4"}, 0x482B},
    };
    kest::test::MountVolume("/volume1", 4u << 20);
    // All volumes are mounted before the first check, so the marks have to be kept apart from each
    // other.
    for (const auto &c : cases) {
        kest::test::MountSimulatedVolume(c.volume);
        kest::test::WriteFile(c.volume.mountPoint + "/dir/file", "x");
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume.type);
        EXPECT_EQ(MagicOf(c.volume.mountPoint.c_str()), c.magic);
        EXPECT_EQ(MagicOf((c.volume.mountPoint + "/dir/file").c_str()), c.magic);
        EXPECT_EQ(DescriptorMagicOf(c.volume.mountPoint.c_str()), c.magic);
        EXPECT_EQ(DescriptorMagicOf((c.volume.mountPoint + "/dir/file").c_str()), c.magic);
    }
    EXPECT_EQ(MagicOf("/volume1"), 0x01021994ul) << "an unmarked volume keeps its own kind";
    EXPECT_EQ(DescriptorMagicOf("/volume1"), 0x01021994ul);

    // Another process sees the marks; a later mark of a volume replaces its first.
    ASSERT_EQ(kest::fssim::MarkVolume("/volume2", "vfat"), 0);
    pid_t child = fork();
    if (child == 0) {
        struct statfs st;
        // The child reports through its exit status, as a failed expectation recorded in its own
        // memory would not reach the parent. _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(PlatStatfs("/volume2/dir", &st) == 0 && st.f_type == 0x4D44 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    errno = 0;
    EXPECT_EQ(kest::fssim::MarkVolume("/volume1", "ext4"), -1) << "ext4 is real here";
    EXPECT_EQ(errno, EINVAL);
    struct statfs st;
    EXPECT_EQ(PlatStatfs("/volume1/missing", &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FsKindSimulation, TheSameDescriptionGivesTheMountTableLine)
{
    // Blanks separate the fields of a mount table, so the space must be written as \040; getmntent
    // turns it back into a space below.
    SimulatedVolume fat{"/volumeUSB1/usb share#1", "vfat", "/dev/sdq1", "rw,relatime,fmask=0022"};
    SimulatedVolume hfs{"/volumeUSB2/usbshare", "hfsplus", "/dev/sdr2"};
    kest::test::MountSimulatedVolume(fat);
    EXPECT_EQ(kest::test::MountLine(fat),
              "/dev/sdq1 /volumeUSB1/usb\\040share#1 vfat rw,relatime,fmask=0022 0 0");

    // The table keeps every other line and reads back through the C library's
    // reader: the mounted volume in its backing's place, the other one added.
    std::string before = kest::test::ReadFile("/proc/self/mounts");
    std::string text = kest::test::MountTableText({fat, hfs});
    // Only hfs adds a line, since it is described but not mounted. fat takes over the line of its
    // backing; listed beside it, it would make the difference 2.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(before.begin(), before.end(), '\n') + 1);
    kest::test::WriteFile("/tmp/mounts", text);
    FILE *table = setmntent("/tmp/mounts", "r");
    ASSERT_NE(table, nullptr);
    std::vector<std::string> simulated;
    bool sawBacking = false;
    // getmntent reuses its buffer on the next call, so the fields are copied into strings.
    while (mntent *entry = getmntent(table)) {
        std::string type = entry->mnt_type;
        if (type == "vfat" || type == "hfsplus") {
            simulated.push_back(std::string(entry->mnt_fsname) + " " + entry->mnt_dir + " " + type);
        }
        sawBacking =
            sawBacking || (std::string(entry->mnt_dir) == fat.mountPoint && type == "tmpfs");
    }
    endmntent(table);
    EXPECT_EQ(simulated, (std::vector<std::string>{"/dev/sdq1 /volumeUSB1/usb share#1 vfat",
                                                   "/dev/sdr2 /volumeUSB2/usbshare hfsplus"}));
    EXPECT_FALSE(sawBacking);
}
