// File stamps and change generations: the tick found from the file system,
// when a stamp proves a content, and the count that the library's writers
// raise in the lock files.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "change_generation.h"
#include "file_stamp.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"

using kest::core::ChangeGeneration;
using kest::core::FileStamp;
using kest::test::WriteFile;

namespace {

constexpr int64_t kSecond = 1000000000;

// A volume of each kind: times to the nanosecond in memory and on disk, and
// to the second in inodes without room for more.
constexpr const char *kMemory = "/volume1";
constexpr const char *kDisk = "/volume2";
constexpr const char *kSeconds = "/volume3";
// Kinds this kernel does not mount, as the appliance's statfs tells them:
// FAT keeps two seconds, a network file system what its server keeps.
const kest::test::SimulatedVolume kFat{"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"};
const kest::test::SimulatedVolume kNetwork{"/volumeSATA1/satashare1-1", "cifs", "//server/share"};

class FileStamps : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume(kMemory, 4u << 20);
        kest::test::MountImageVolume(kDisk, 16u << 20, "ext4");
        kest::test::MountImageVolume(kSeconds, 16u << 20, "ext2", "", {"-I", "128"});
        kest::test::MountSimulatedVolume(kFat);
        kest::test::MountSimulatedVolume(kNetwork);
    }
};

struct Read {
    FileStamp stamp;
    int64_t tick = 0;
    struct timespec began = {};
};

// The file's stamp and tick, as a reader that begins now takes them.
Read ReadOf(const std::string &path)
{
    Read read;
    read.began = kest::core::StampClockNow();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(fstat(fd, &st), 0);
    read.stamp = kest::core::StampOf(st);
    read.tick = kest::core::StampTickNanos(fd, st);
    close(fd);
    return read;
}

bool Settled(const Read &read)
{
    return kest::core::StampSettled(read.stamp, read.tick, read.began);
}

// A reading of the file that its stamp proves: taken once its tick passed.
Read SettledReadOf(const std::string &path)
{
    Read read = ReadOf(path);
    for (int tries = 0; !Settled(read) && tries < 3000; ++tries) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        read = ReadOf(path);
    }
    return read;
}

void SetModified(const std::string &path, const FileStamp &stamp)
{
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(stamp.mtimeSec);
    times[1].tv_nsec = static_cast<long>(stamp.mtimeNsec);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

TEST_F(FileStamps, TheTickIsTheCoarserOfTheFileClockAndTheFileSystem)
{
    struct timespec resolution = {};
    ASSERT_EQ(clock_getres(CLOCK_REALTIME_COARSE, &resolution), 0);
    const int64_t clockTick = resolution.tv_sec * kSecond + resolution.tv_nsec;
    struct Case {
        const char *volume;
        int64_t least;
        int64_t most;
    };
    const Case cases[] = {
        {kMemory, clockTick, kSecond - 1},
        {kDisk, clockTick, kSecond - 1},
        {kSeconds, kSecond, kSecond},
        {kFat.mountPoint.c_str(), 2 * kSecond, 2 * kSecond},
        {kNetwork.mountPoint.c_str(), kSecond, kSecond},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        const std::string path = std::string(c.volume) + "/file";
        WriteFile(path, "one");
        Read read = ReadOf(path);
        EXPECT_GE(read.tick, c.least);
        EXPECT_LE(read.tick, c.most);
        // Times set to whole seconds show nothing finer than the file system
        // keeps: the kernel's own change time still does.
        SetModified(path, FileStamp{0, 0, 0, 1700000000, 0, 0, 0});
        read = ReadOf(path);
        EXPECT_GE(read.tick, c.least);
        EXPECT_LE(read.tick, c.most);
    }
}

// Once read a tick after the file's last change, the stamp stands for that
// content alone: every later change, whatever it keeps, gives another.
TEST_F(FileStamps, AStampReadATickAfterTheLastChangeTellsEveryLaterOne)
{
    struct Change {
        const char *what;
        void (*change)(const std::string &path, const FileStamp &was);
    };
    const Change changes[] = {
        {"the same size written in place",
         [](const std::string &path, const FileStamp &) {
             int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "two", 3, 0), 3);
             close(fd);
         }},
        {"the same size written in place, times set back",
         [](const std::string &path, const FileStamp &was) {
             int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "two", 3, 0), 3);
             close(fd);
             SetModified(path, was);
         }},
        {"deleted and made again, times set back",
         [](const std::string &path, const FileStamp &was) {
             ASSERT_EQ(unlink(path.c_str()), 0);
             WriteFile(path, "two");
             SetModified(path, was);
         }},
        {"replaced by another file of the same size",
         [](const std::string &path, const FileStamp &was) {
             WriteFile(path + ".new", "two");
             SetModified(path + ".new", was);
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"its times alone set back",
         [](const std::string &path, const FileStamp &was) { SetModified(path, was); }},
    };
    for (const char *volume : {kMemory, kDisk}) {
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(volume) + ": " + c.what);
            const std::string path = std::string(volume) + "/file";
            WriteFile(path, "one");
            const Read before = SettledReadOf(path);
            ASSERT_TRUE(Settled(before));
            c.change(path, before.stamp);
            EXPECT_NE(ReadOf(path).stamp, before.stamp);
        }
    }
}

// A file the library wrote and stamped itself is proved by its stamp at
// once: a later write within the same tick still changes it.
TEST_F(FileStamps, AFileStampedAsWrittenHereTellsTheNextWriteAtOnce)
{
    for (const char *volume : {kMemory, kDisk, kSeconds}) {
        SCOPED_TRACE(volume);
        const std::string path = std::string(volume) + "/file";
        WriteFile(path, "one");
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(kest::core::StampAsWrittenHere(fd));
        struct stat st = {};
        ASSERT_EQ(fstat(fd, &st), 0);
        const FileStamp stamped = kest::core::StampOf(st);
        ASSERT_EQ(pwrite(fd, "two", 3, 0), 3);
        ASSERT_EQ(fstat(fd, &st), 0);
        close(fd);
        EXPECT_NE(kest::core::StampOf(st), stamped);
    }
}

class ChangeGenerations : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
        ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
        kest::test::MountVolume(kMemory, 4u << 20);
        WriteFile(kFile, "shares");
    }
    void TearDown() override { QLIBIFileLockCloseAll(); }

    static constexpr const char *kFile = "/volume1/guarded";
    static constexpr unsigned kBit = 0x40;
};

// Each writer's change counts once, read by any process, with the stamp of
// what the name held; the generation of one lock is not another's.
TEST_F(ChangeGenerations, EachChangeIsCountedWithTheFilesStamp)
{
    ChangeGeneration none;
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &none)) << "nothing changed yet";

    ChangeGeneration first;
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &first));
    EXPECT_NE(first.epoch, 0u);
    EXPECT_EQ(first.count, 1u);
    struct stat st = {};
    ASSERT_EQ(lstat(kFile, &st), 0);
    EXPECT_EQ(first.file, kest::core::StampOf(st));

    WriteFile(kFile, "shares, changed");
    ChangeGeneration second;
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &second));
    EXPECT_EQ(second.epoch, first.epoch);
    EXPECT_EQ(second.count, 2u);
    EXPECT_NE(second.file, first.file);

    // Read by a holder of the lock through the file it holds, and by another
    // process; the lock itself is taken and given as before.
    ASSERT_EQ(QLIBCFileLock(kBit | QLIB_LOCK_EXCLUSIVE, 0), 0);
    ChangeGeneration held;
    EXPECT_TRUE(kest::core::ChangeGenerationGet(kBit, &held));
    EXPECT_EQ(held, second);
    pid_t child = fork();
    if (child == 0) {
        QLIBIFileLockCloseAll();
        ChangeGeneration seen;
        _exit(kest::core::ChangeGenerationGet(kBit, &seen) && seen == second &&
                      QLIBCFileLock(kBit | QLIB_LOCK_SHARED, 0) == -1
                  ? 0
                  : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QLIBCFileUnlock(kBit), 0);

    ChangeGeneration other;
    EXPECT_FALSE(kest::core::ChangeGenerationGet(0x10, &other));

    // Nothing at the name: a stamp no file has.
    ASSERT_EQ(unlink(kFile), 0);
    ChangeGeneration gone;
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &gone));
    EXPECT_EQ(gone.count, 3u);
    EXPECT_EQ(gone.file, FileStamp());
}

// A lock file made again (the folder emptied at boot, or replaced) starts a
// new epoch: a count that starts over is never taken for an old one.
TEST_F(ChangeGenerations, ALockFileMadeAgainStartsANewEpoch)
{
    ChangeGeneration before;
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &before));
    ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    ChangeGeneration lost;
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &lost));
    ChangeGeneration after;
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &after));
    EXPECT_EQ(after.count, 1u);
    EXPECT_NE(after.epoch, before.epoch);

    // Bytes that are no record are no generation, and are written over.
    WriteFile("/tmp/lock/lock_smb", std::string(80, 'x'));
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &lost));
    ASSERT_TRUE(kest::core::ChangeGenerationBump(kBit, kFile, &after));
    EXPECT_EQ(after.count, 1u);
}
