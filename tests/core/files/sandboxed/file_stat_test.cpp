// File times: the stat fields, the creation time where recorded or derived,
// times set on both kinds of volume, links and failures.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_stat.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::SyslogHas;
using kest::test::WriteFile;

namespace {

// A volume whose inodes have no room for a creation time, and one (tmpfs)
// that records birth times.
constexpr const char *kPlain = "/volume2";
constexpr const char *kBirth = "/volume1";

// Each test starts with both volumes mounted by SetUp and the library's error code at zero, so a
// test may write to either path at once and judge the code by its own calls alone.
class FileTimes : public testing::Test {
protected:
    void SetUp() override
    {
        // With 128-byte inodes ext2 keeps its times in whole seconds and has no creation time
        // field. Larger inodes could hold one, and the fallback cases below would then no longer
        // be certain to reach the fallback.
        kest::test::MountImageVolume(kPlain, 16ull << 20, "ext2", "", {"-I", "128"});
        kest::test::MountVolume(kBirth, 16ull << 20);
        QLIBCErrSetCode(0);
    }
};

// Follows links, as the flags are 0. The kernel sets the change time to the present on this call,
// so a test can choose access and modification times but never the change time. The ASSERT ends
// only this helper: the calling test goes on after a failure.
void SetTimes(const std::string &path, time_t atime, time_t mtime)
{
    struct timespec times[2] = {{atime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
// After a failed call the caller still gets the record, whatever it holds.
KESTSTAT Stat(const std::string &path, int flags)
{
    KESTSTAT st;
    // The fill makes an unwritten field visible: a creation time that was not asked for must come
    // back as 0, which proves that the call cleared it rather than left it alone.
    memset(&st, 0xA5, sizeof st);
    EXPECT_EQ(QLIBCFileStat(path.c_str(), flags, &st), 0) << path << " " << QLIBCErrGet();
    return st;
}

}  // namespace

TEST_F(FileTimes, StandardFieldsMatchTheKernelsStat)
{
    WriteFile("/volume1/a", "12345");
    struct stat ref;
    ASSERT_EQ(stat("/volume1/a", &ref), 0);
    KESTSTAT st = Stat("/volume1/a", KESTST_STAT);
    EXPECT_EQ(st.st_ino, ref.st_ino);
    EXPECT_EQ(st.st_ino32, static_cast<uint32_t>(ref.st_ino));
    EXPECT_EQ(st.st_dev, ref.st_dev);
    EXPECT_EQ(st.st_mode, ref.st_mode);
    EXPECT_EQ(st.st_nlink, ref.st_nlink);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_blocks, static_cast<uint64_t>(ref.st_blocks));
    EXPECT_EQ(st.st_mtim.tv_sec, ref.st_mtim.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, ref.st_mtim.tv_nsec);
    EXPECT_EQ(st.st_ctim.tv_sec, ref.st_ctim.tv_sec);
    // Only what was asked is filled.
    EXPECT_EQ(st.st_crtim.tv_sec, 0);
}

TEST_F(FileTimes, BirthTimeIsTheCreationTimeWhereRecorded)
{
    WriteFile("/volume1/a", "x");
    struct statx sx;
    ASSERT_EQ(statx(AT_FDCWD, "/volume1/a", 0, STATX_BTIME, &sx), 0);
    // The kernel sets this bit only when the file system supplied a birth time; without it
    // stx_btime would be no reference to compare with.
    ASSERT_TRUE(sx.stx_mask & STATX_BTIME) << "tmpfs records birth times";
    // If the fallback were used here the answer would be 1000, the earliest time, instead of the
    // birth time.
    SetTimes("/volume1/a", 1000, 2000);  // earlier than the birth: not used
    KESTSTAT st = Stat("/volume1/a", KESTST_STAT | KESTST_CRTIME);
    EXPECT_EQ(st.st_crtim.tv_sec, sx.stx_btime.tv_sec);
    EXPECT_EQ(st.st_crtim.tv_nsec, sx.stx_btime.tv_nsec);
}

// Without a recorded creation time the earliest of the other times stands in,
// and the earlier of change and modification time when the access time is unset.
TEST_F(FileTimes, MissingCreationTimeComesFromTheOtherTimes)
{
    // The change time of each file will be about now. Times in the past are therefore earlier than
    // it, and now + 10000 is later, which is the way to make the change time the earliest.
    time_t now = time(nullptr);
    struct Case {
        const char *name;
        time_t atime, mtime;
        // Names which time should win instead of its value, since the change time is known only
        // once the file has been made. For 1000 and 2000 the access time wins; for 0 and 2000, or
        // -1 and 2000, a plain minimum would give 0 or -1, but the modification time 2000 is
        // expected.
        enum { kAccess, kModify, kChange } expected;
    } cases[] = {
        {"access earliest", 1000, 2000, Case::kAccess},
        {"modification earliest", 3000, 2000, Case::kModify},
        {"access unset", 0, 2000, Case::kModify},
        {"access all ones", -1, 2000, Case::kModify},
        {"change earliest", now + 10000, now + 20000, Case::kChange},
        {"change earliest, access unset", 0, now + 20000, Case::kChange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, so c must stay a reference into the array.
        // The six cases get the files /volume2/0 to /volume2/5.
        std::string path = std::string(kPlain) + "/" + std::to_string(&c - cases);
        WriteFile(path, "x");
        // Has to follow the write, which would set the modification time to the present again.
        SetTimes(path, c.atime, c.mtime);
        // The creation time must not depend on the bits beside KESTST_CRTIME. Asked for alone, it
        // still has to be worked out from the other times.
        for (int flags :
             {KESTST_STAT | KESTST_CRTIME, KESTST_CRTIME, KESTST_STAT | KESTST_CRTIME | 0x2}) {
            KESTSTAT st = Stat(path, flags);
            struct stat ref;
            ASSERT_EQ(stat(path.c_str(), &ref), 0);
            time_t want = c.expected == Case::kAccess   ? ref.st_atime
                          : c.expected == Case::kModify ? ref.st_mtime
                                                        : ref.st_ctime;
            EXPECT_EQ(st.st_crtim.tv_sec, static_cast<int32_t>(want)) << "flags " << flags;
        }
    }
}

TEST_F(FileTimes, SetTimesReadBackOnBothKindsOfVolume)
{
    // The stored time must win on both volumes: over the fallback on the first, which would give
    // 1111, and over the recorded birth time on the second.
    for (const char *volume : {kPlain, kBirth}) {
        SCOPED_TRACE(volume);
        std::string path = std::string(volume) + "/f";
        WriteFile(path, "x");
        // The order is access, modification, creation, as the checks below show.
        QLIBFILETIMES times = {{1111, 0}, {2222, 0}, {333, 0}};
        ASSERT_EQ(
            QLIBCFileUTime(path.c_str(), QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times),
            0);
        KESTSTAT st = Stat(path, KESTST_STAT | KESTST_CRTIME);
        EXPECT_EQ(st.st_atim.tv_sec, 1111);
        EXPECT_EQ(st.st_mtim.tv_sec, 2222);
        EXPECT_EQ(st.st_crtim.tv_sec, 333);

        // The creation time alone leaves the other two as they are.
        times = {{5, 0}, {6, 0}, {444, 500}};
        // The flags choose what is written, not the record: the 5 and 6 in it must be ignored, so
        // the modification time stays 2222.
        ASSERT_EQ(QLIBCFileUTime(path.c_str(), QLIB_UTIME_CREATION, &times), 0);
        st = Stat(path, KESTST_STAT | KESTST_CRTIME);
        EXPECT_EQ(st.st_mtim.tv_sec, 2222);
        EXPECT_EQ(st.st_crtim.tv_sec, 444);
        // The descriptor form must find the stored creation time without being given a path.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(QLIBCFileFStat(fd, KESTST_CRTIME, &st), 0);
        close(fd);
        EXPECT_EQ(st.st_crtim.tv_sec, 444);
    }
    // Still the zero from SetUp: none of the successful calls on either volume may leave an error
    // code behind.
    EXPECT_EQ(QLIBCErrGet(), 0);
}

TEST_F(FileTimes, NullRecordMeansNow)
{
    WriteFile("/volume1/f", "x");
    // Moves both times far into the past, so that only the call under test can bring them up to
    // the present.
    SetTimes("/volume1/f", 1000, 1000);
    time_t before = time(nullptr);
    ASSERT_EQ(QLIBCFileUTime("/volume1/f", QLIB_UTIME_ACCESS_MODIFY, nullptr), 0);
    KESTSTAT st = Stat("/volume1/f", KESTST_STAT);
    EXPECT_GE(st.st_atim.tv_sec, before);
    EXPECT_GE(st.st_mtim.tv_sec, before);
}

TEST_F(FileTimes, LinkFormsActOnTheLinkItself)
{
    WriteFile("/volume1/target", "x");
    ASSERT_EQ(symlink("target", "/volume1/link"), 0);
    KESTSTAT st;
    ASSERT_EQ(QLIBCFileLStat("/volume1/link", KESTST_STAT, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(QLIBCFileStat("/volume1/link", KESTST_STAT, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // The creation time here is unused, as its flag is not given.
    QLIBFILETIMES times = {{100, 0}, {200, 0}, {0, 0}};
    ASSERT_EQ(
        QLIBCFileUTime("/volume1/link", QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_NOFOLLOW, &times), 0);
    ASSERT_EQ(QLIBCFileLStat("/volume1/link", KESTST_STAT, &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 200);
    ASSERT_EQ(QLIBCFileStat("/volume1/link", KESTST_STAT, &st), 0);
    // The target was written moments ago, so 200 could only come from following the link.
    EXPECT_NE(st.st_mtim.tv_sec, 200);
}

// In a share a link at the name is a user's: the times of where it leads
// stay; root's own link in root's folder is followed.
TEST_F(FileTimes, ALinkIsFollowedOnlyWhereNobodyButRootCouldHaveLaidIt)
{
    WriteFile("/etc/kest-times", "root's\n", 0600);
    SetTimes("/etc/kest-times", 1000, 1000);
    kest::sandbox::MakeDirs("/volume1/Public");
    ASSERT_EQ(chmod("/volume1/Public", 0777), 0);
    // The same process lays both links to the same target, so only the folder differs. The refused
    // case must come first: it expects the target still at 1000, and the followed one moves it to
    // 200.
    const struct {
        const char *link;
        int result;
    } cases[] = {
        {"/volume1/Public/users", -1},
        {"/volume1/roots", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlink("/etc/kest-times", c.link), 0);
        QLIBFILETIMES times = {{100, 0}, {200, 0}, {300, 0}};
        EXPECT_EQ(QLIBCFileUTime(c.link, QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times),
                  c.result);
        KESTSTAT st = Stat("/etc/kest-times", KESTST_STAT);
        EXPECT_EQ(st.st_mtim.tv_sec, c.result == 0 ? 200 : 1000);
    }
}

TEST_F(FileTimes, ArgumentsAndFailedCalls)
{
    KESTSTAT st;
    // The library call sits inside the braces, so it has run before check reads the error code,
    // and the next call has not yet replaced that code.
    struct Case {
        const char *name;
        int result, code;
        const char *logged;  // the condition named in the log, or null
        int value;
    };
    auto check = [](const Case &c) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        // A null condition only skips the log check; it does not claim that nothing was logged.
        if (c.logged != nullptr) {
            // File and line come from the library's last error, so its source can move without
            // changes here. The rest must match letter by letter, spelling included. A descriptor
            // of -1 gives "(0 <= fd)=[-1]".
            EXPECT_TRUE(SyslogHas(LOG_ERR, std::string(QLIBCErrGetFile()) + ":" +
                                               std::to_string(QLIBCErrGetLine()) +
                                               " Invaild Argument (" + c.logged + ")=[" +
                                               std::to_string(c.value) + "]\n"));
        }
    };
    const int caseless = KESTST_STAT | KESTST_IS_CASELESS;
    WriteFile("/volume1/f", "x");
    check({"null path", QLIBCFileStat(nullptr, KESTST_STAT, &st), 0x0D00,
           "((void *)0) != szFilePath", 0});
    check({"null record", QLIBCFileLStat("/volume1/f", KESTST_STAT, nullptr), 0x0D00,
           "((void *)0) != pSt", 0});
    // The value logged is the whole flags argument, not just the refused bit.
    check({"caseless path", QLIBCFileStat("/volume1/f", caseless, &st), 0x0D00,
           "!(flags & KESTST_IS_CASELESS)", caseless});
    check({"missing file", QLIBCFileStat("/volume1/none", KESTST_STAT, &st), 0x0A00, nullptr, 0});
    check({"missing file, creation time", QLIBCFileLStat("/volume1/none", KESTST_CRTIME, &st),
           0x0A00, nullptr, 0});
    check({"negative descriptor", QLIBCFileFStat(-1, KESTST_STAT, &st), 0x0D00, "0 <= fd", -1});
    // Descriptor 0 passes the range check, so the refusal is the record's.
    check({"null record for a descriptor", QLIBCFileFStat(0, KESTST_STAT, nullptr), 0x0D00,
           "NULL != pSt", 0});
    check({"closed descriptor", QLIBCFileFStat(1000, KESTST_STAT, &st), 0x0A00, nullptr, 0});
    check({"utime null path", QLIBCFileUTime(nullptr, QLIB_UTIME_ACCESS_MODIFY, nullptr), 0x0D00,
           "((void *)0) != szFilePath", 0});
    // Null stands for the present only with access and modification times; a creation time needs a
    // record.
    check({"creation time without record",
           QLIBCFileUTime("/volume1/f", QLIB_UTIME_CREATION, nullptr), 0x0D00,
           "((void *)0) != pTime", 0});
    // The same missing file gives 0x0A00 from the stat calls but 0x8100 here.
    check({"utime missing file", QLIBCFileUTime("/volume1/none", QLIB_UTIME_ACCESS_MODIFY, nullptr),
           0x8100, nullptr, 0});

    // A descriptor has no name to look up: refused without a log line.
    size_t logged = kest::test::SyslogRecords().size();
    EXPECT_EQ(QLIBCFileFStat(0, KESTST_IS_CASELESS, &st), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xD900);
    EXPECT_EQ(kest::test::SyslogRecords().size(), logged);
}

TEST_F(FileTimes, RefusedChangesAreToldFromFailures)
{
    WriteFile("/volume2/locked", "x");
    int fd = open("/volume2/locked", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int attr = FS_IMMUTABLE_FL;
    // An immutable inode refuses time changes even to root, with EPERM. The flag belongs to the
    // inode, so it outlasts the descriptor.
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &attr), 0);
    close(fd);

    QLIBFILETIMES times = {{1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(QLIBCFileUTime("/volume2/locked", QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_LOG, &times),
              -1);
    EXPECT_EQ(QLIBCErrGet(), 0xD900);
    // The line number must be read before the next failing call replaces it.
    EXPECT_TRUE(SyslogHas(LOG_ERR, "file_utime.cpp:" + std::to_string(QLIBCErrGetLine()) +
                                       " failed to __NR_utimensat [/volume2/locked], err: "
                                       "Operation not permitted"));
    // The creation time is refused with the same code, but its log line names a different step.
    EXPECT_EQ(QLIBCFileUTime("/volume2/locked", QLIB_UTIME_CREATION | QLIB_UTIME_LOG, &times), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xD900);
    EXPECT_TRUE(SyslogHas(
        LOG_ERR, "file_utime.cpp:" + std::to_string(QLIBCErrGetLine()) +
                     " failed to KESTUtime [/volume2/locked], err: Operation not permitted"));

    size_t logged = kest::test::SyslogRecords().size();
    EXPECT_EQ(QLIBCFileUTime("/volume2/none", QLIB_UTIME_CREATION, &times), -1);
    // A missing file must keep its own code, apart from the 0xD900 of a refusal.
    EXPECT_EQ(QLIBCErrGet(), 0x8100);
    EXPECT_EQ(kest::test::SyslogRecords().size(), logged) << "logged only with the log flag";

    // Clears the flag so that the file can be changed or removed again. The checks since it was
    // set are EXPECTs, so a failed one does not skip this.
    attr = 0;
    fd = open("/volume2/locked", O_RDONLY | O_CLOEXEC);
    ioctl(fd, FS_IOC_SETFLAGS, &attr);
    close(fd);
}
