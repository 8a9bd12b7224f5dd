// File stamps and change generations: the tick found from the file system,
// when a stamp proves a content, and the count that the library's writers
// raise in the lock files.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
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
    void TearDown() override
    {
        if (held_ >= 0) {
            close(held_);
        }
    }

    int held_ = -1;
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

// Whoever holds the file open for writing, through a descriptor or a shared
// mapping whose descriptor is closed, is seen on every kind of volume; a
// reader is not, nor a mapping that cannot store.
TEST_F(FileStamps, WritersHoldingTheFileOpenAreSeen)
{
    struct Holder {
        const char *what;
        int openFlags;  // -1: nobody holds it
        bool mapped;
        kest::core::FileWriters seen;
    };
    const Holder holders[] = {
        {"nobody", -1, false, kest::core::FileWriters::kNone},
        {"a reader", O_RDONLY, false, kest::core::FileWriters::kNone},
        {"a read-only mapping", O_RDONLY, true, kest::core::FileWriters::kNone},
        {"a writer", O_WRONLY, false, kest::core::FileWriters::kSome},
        {"a shared writable mapping", O_RDWR, true, kest::core::FileWriters::kSome},
    };
    for (const char *volume : {kMemory, kDisk, kSeconds}) {
        const std::string path = std::string(volume) + "/passwd";
        WriteFile(path, std::string(4096, 'p'));
        for (const Holder &h : holders) {
            SCOPED_TRACE(path + ", " + h.what);
            void *map = MAP_FAILED;
            if (h.openFlags >= 0) {
                int fd = open(path.c_str(), h.openFlags | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                if (h.mapped) {
                    const int prot = h.openFlags == O_RDONLY ? PROT_READ : PROT_READ | PROT_WRITE;
                    map = mmap(nullptr, 4096, prot, MAP_SHARED, fd, 0);
                    ASSERT_NE(map, MAP_FAILED);
                    close(fd);
                } else {
                    held_ = fd;
                }
            }
            int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            EXPECT_EQ(kest::core::WritersOf(reader), h.seen);
            close(reader);
            if (map != MAP_FAILED) {
                munmap(map, 4096);
            }
            if (held_ >= 0) {
                close(held_);
                held_ = -1;
            }
        }
        // A caller that may take no lease on root's file cannot tell.
        int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(seteuid(65534), 0);
        const kest::core::FileWriters other = kest::core::WritersOf(reader);
        ASSERT_EQ(seteuid(0), 0);
        close(reader);
        EXPECT_EQ(other, kest::core::FileWriters::kUnknown) << path;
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

namespace {

// One change of the guarded file, told begun and done.
ChangeGeneration Changed(unsigned bit, const char *path)
{
    ChangeGeneration mark;
    ChangeGeneration told;
    EXPECT_TRUE(kest::core::ChangeGenerationBegin(bit, path, &mark));
    EXPECT_TRUE(kest::core::ChangeGenerationEnd(bit, path, mark, &told));
    return told;
}

}  // namespace

// Each writer's change is told begun (an odd count) and done (the next, even,
// with the stamp of what the name held), read by any process; the generation
// of one lock is not another's.
TEST_F(ChangeGenerations, EachChangeIsToldBegunAndDoneWithTheFilesStamp)
{
    ChangeGeneration none;
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &none)) << "nothing changed yet";

    ChangeGeneration mark;
    ChangeGeneration before;
    ASSERT_TRUE(kest::core::ChangeGenerationBegin(kBit, kFile, &mark, &before));
    EXPECT_EQ(before.epoch, 0u) << "no record before";
    EXPECT_NE(mark.epoch, 0u);
    EXPECT_EQ(mark.count, 1u);
    EXPECT_TRUE(mark.Changing());
    ChangeGeneration seen;
    ASSERT_TRUE(kest::core::ChangeGenerationGet(kBit, &seen));
    EXPECT_TRUE(seen.Changing() && !seen.Settled()) << "a change under way proves nothing";
    ChangeGeneration first;
    ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, mark, &first));
    EXPECT_EQ(first.epoch, mark.epoch);
    EXPECT_EQ(first.count, 2u);
    EXPECT_TRUE(first.Settled());
    struct stat st = {};
    ASSERT_EQ(lstat(kFile, &st), 0);
    EXPECT_EQ(first.file, kest::core::StampOf(st));

    WriteFile(kFile, "shares, changed");
    ASSERT_TRUE(kest::core::ChangeGenerationBegin(kBit, kFile, &mark, &before));
    EXPECT_EQ(before, first);
    ChangeGeneration second;
    ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, mark, &second));
    EXPECT_EQ(second.epoch, first.epoch);
    EXPECT_EQ(second.count, 4u);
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
        ChangeGeneration other;
        _exit(kest::core::ChangeGenerationGet(kBit, &other) && other == second &&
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
    ChangeGeneration gone = Changed(kBit, kFile);
    EXPECT_EQ(gone.count, 6u);
    EXPECT_EQ(gone.file, FileStamp());
}

// A writer that died after it began leaves the count odd: the next change
// begins past it. The late end of a change never settles the count while
// another is under way, nor gives a count a reader may have kept.
TEST_F(ChangeGenerations, ChangesLeftUnfinishedOrEndedLateProveNothing)
{
    struct Case {
        const char *what;
        bool secondEndsFirst;
        uint64_t afterLateEnd;  // counts past the settled one before both began
    };
    const Case cases[] = {
        {"a second change begun and done before the first ends", true, 6},
        {"a second change under way when the first ends", false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t base = Changed(kBit, kFile).count;
        ChangeGeneration first;
        ASSERT_TRUE(kest::core::ChangeGenerationBegin(kBit, kFile, &first));
        EXPECT_EQ(first.count, base + 1);
        ChangeGeneration second;
        ChangeGeneration before;
        ASSERT_TRUE(kest::core::ChangeGenerationBegin(kBit, kFile, &second, &before));
        EXPECT_EQ(before, first);
        EXPECT_EQ(second.count, base + 3) << "past the count left odd";
        ChangeGeneration told;
        if (c.secondEndsFirst) {
            ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, second, &told));
            EXPECT_EQ(told.count, base + 4);
        }
        ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, first, &told));
        EXPECT_EQ(told.epoch, 0u) << "not the first's own generation";
        ChangeGeneration now;
        ASSERT_TRUE(kest::core::ChangeGenerationGet(kBit, &now));
        EXPECT_EQ(now.count, base + c.afterLateEnd);
        if (!c.secondEndsFirst) {
            ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, second, &told));
            EXPECT_EQ(told.count, base + 4);
            EXPECT_TRUE(told.Settled());
        }
    }
}

// A lock file made again (the folder emptied at boot, or replaced) starts a
// new epoch: a count that starts over is never taken for an old one.
TEST_F(ChangeGenerations, ALockFileMadeAgainStartsANewEpoch)
{
    const ChangeGeneration before = Changed(kBit, kFile);
    ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    ChangeGeneration lost;
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &lost));
    ChangeGeneration after = Changed(kBit, kFile);
    EXPECT_EQ(after.count, 2u);
    EXPECT_NE(after.epoch, before.epoch);

    // Bytes that are no record are no generation, and are written over.
    WriteFile("/tmp/lock/lock_smb", std::string(80, 'x'));
    EXPECT_FALSE(kest::core::ChangeGenerationGet(kBit, &lost));
    after = Changed(kBit, kFile);
    EXPECT_EQ(after.count, 2u);

    // Lost while a change was under way: its end starts a new epoch of its
    // own, which none of its readers kept.
    ChangeGeneration mark;
    ASSERT_TRUE(kest::core::ChangeGenerationBegin(kBit, kFile, &mark));
    ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
    ChangeGeneration told;
    ASSERT_TRUE(kest::core::ChangeGenerationEnd(kBit, kFile, mark, &told));
    EXPECT_EQ(told.epoch, 0u);
    ChangeGeneration now;
    ASSERT_TRUE(kest::core::ChangeGenerationGet(kBit, &now));
    EXPECT_TRUE(now.Settled());
    EXPECT_NE(now.epoch, mark.epoch);
}
