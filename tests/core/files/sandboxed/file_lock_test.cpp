// The lock table and its directory: each bit's file, shared and exclusive holds
// across processes, nesting, time-outs, links and descriptors kept from
// children.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "child_work.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/lock_holder.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using Holder = kest::test::LockHolder;
using kest::test::LockFree;

namespace {

// Ties a lock file to its bit in a request. The low four bits of a request hold the operation, 5
// for shared and 6 for exclusive, which leaves 28 bits for locks: 0x806 is lock_kestinfo held
// exclusively.
struct LockFile {
    const char *name;
    // Unsigned because the highest bit, 0x80000000, does not fit a signed int.
    unsigned int bit;
};

// Also the full list of what /tmp/lock may hold: IsCreatedWithEveryLockFile compares it with the
// folder's names, so a new lock file needs a row here, spelled exactly as on disk.
const LockFile kLockFiles[] = {
    {"lock_kestinfo", 0x800},
    {"lock_pw", 0x10},
    {"lock_gr", 0x20},
    {"lock_rc", 0x80},
    {"lock_host", 0x100},
    {"lock_smb", 0x40},
    {"lock_exports", 0x200},
    {"lock_nw", 0x400},
    {"lock_apple", 0x1000},
    {"lock_snmp", 0x2000},
    {"lock_win", 0x4000},
    {"lock_tapebkp", 0x8000},
    {"lock_connect", 0x10000},
    {"lock_usbidmap", 0x20000},
    {"lock_duseruid", 0x40000},
    {"lock_dusergid", 0x80000},
    {"lock_fstab", 0x100000},
    {"lock_hotswap", 0x200000},
    {"lock_space", 0x400000},
    {"lock_ttys1", 0x800000},
    {"lock_srvmgr", 0x1000000},
    {"lock_kestmount", 0x2000000},
    {"lock_lunbkptask", 0x4000000},
    {"lock_lunbkp_env", 0x8000000},
    {"lock_pkg", 0x10000000},
    {"lock_ftp_currlog", 0x20000000},
    {"lock_sshd_refernce", 0x40000000},
    {"lock_sftp_currlog", 0x80000000},
};

std::string LockPath(const std::string &name)
{
    return "/tmp/lock/" + name;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shortest of three runs of a call that must not pause: a retry would add
// at least one 50 ms pause to every run, while a loaded machine slows only some.
template <typename Call>
double ShortestOfThree(Call call)
{
    // Larger than any real run, so the first one replaces it. The call runs three times and
    // therefore has to leave nothing behind that changes the next run.
    double shortest = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        call();
        shortest = std::min(shortest, SecondsSince(start));
    }
    return shortest;
}

// The descriptors of this process open on lock files.
std::vector<int> LockDescriptors()
{
    std::vector<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    // Entries that are not links, such as "." and "..", fail in readlink and are passed over. The
    // descriptor opendir uses is listed too, but its target is not under /tmp/lock.
    for (dirent *entry; dir && (entry = readdir(dir));) {
        // Zeroed, and filled to one byte less than its size, because readlink writes no ending
        // NUL.
        char target[256] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("/tmp/lock/", 0) == 0) {
            fds.push_back(atoi(entry->d_name));
        }
    }
    if (dir) {
        closedir(dir);
    }
    return fds;
}

// Each test starts without /tmp/lock, also when they share one sandbox.
void RemoveLockDirectory()
{
    // A failed ASSERT returns from this helper only; the test is marked as failed but goes on.
    ASSERT_EQ(system("rm -rf /tmp/lock"), 0);
}

// Starts each test with a fresh folder that holds every lock file, since some tests remove or swap
// one of them, and ends it with an empty lock table.
class LockTable : public testing::Test {
protected:
    void SetUp() override
    {
        RemoveLockDirectory();
        ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    }
    // Closing our only descriptors drops whatever a failed test left held.
    void TearDown() override { QLIBIFileLockCloseAll(); }
};

}  // namespace

TEST_F(LockTable, EveryBitGuardsItsOwnFile)
{
    for (const LockFile &lock : kLockFiles) {
        SCOPED_TRACE(lock.name);
        ASSERT_EQ(QLIBCFileLock(lock.bit | QLIB_LOCK_EXCLUSIVE, 0), 0);
        // An exclusive hold refuses even a shared request, so the probe has to fail for the one
        // locked file and succeed for the other 27.
        for (const LockFile &other : kLockFiles) {
            EXPECT_EQ(LockFree(other.name, LOCK_SH), other.bit != lock.bit) << other.name;
        }
        ASSERT_EQ(QLIBCFileUnlock(lock.bit), 0);
        EXPECT_TRUE(LockFree(lock.name, LOCK_EX));

        ASSERT_EQ(QLIBCFileLock(lock.bit | QLIB_LOCK_SHARED, 0), 0);
        EXPECT_TRUE(LockFree(lock.name, LOCK_SH));
        EXPECT_FALSE(LockFree(lock.name, LOCK_EX));
        ASSERT_EQ(QLIBCFileUnlock(lock.bit), 0);
    }
}

// The folder and its files have their modes whatever the caller's umask:
// one that takes bits away, or none (the umask some steps leave behind).
TEST(LockDirectory, IsCreatedWithEveryLockFile)
{
    struct stat st;
    // With a mask of 077, a plain mkdir with 0755 would give 0700 and a file asked for with 0644
    // would get 0600.
    for (mode_t mask : {077, 0}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        RemoveLockDirectory();
        mode_t old = umask(mask);
        // 0x46 asks for lock_smb alone, yet the call has to create the whole set of files.
        ASSERT_EQ(QLIBCFileLock(0x46, 0), 0);
        umask(old);
        ASSERT_EQ(stat("/tmp/lock", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);

        std::vector<std::string> expected, found;
        for (const LockFile &lock : kLockFiles) {
            expected.push_back(lock.name);
        }
        DIR *dir = opendir("/tmp/lock");
        ASSERT_NE(dir, nullptr);
        for (dirent *entry; (entry = readdir(dir));) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                found.push_back(name);
                ASSERT_EQ(stat(LockPath(name).c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size == 0) << name;
                EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
            }
        }
        closedir(dir);
        // readdir returns names in no set order, so both lists are sorted before they are
        // compared.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        EXPECT_FALSE(LockFree("lock_smb", LOCK_SH));
        EXPECT_EQ(QLIBCFileUnlock(0x40), 0);
    }

    // A lock file someone removed comes back.
    ASSERT_EQ(unlink("/tmp/lock/lock_pkg"), 0);
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    EXPECT_TRUE(kest::test::Exists("/tmp/lock/lock_pkg"));
}

TEST(LockDirectory, FailuresAreReported)
{
    RemoveLockDirectory();
    // A folder stands where the file lock_pw belongs. The request below is for lock_kestinfo only
    // and still fails, because the check of the directory covers every lock file.
    kest::sandbox::MakeDirs("/tmp/lock/lock_pw");
    EXPECT_EQ(QLIBCFileLock(0x806, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    RemoveLockDirectory();
}

// The lock files are made and opened in /tmp/lock: a folder someone else
// controls could swap them for files of its own, so anything but root's own
// folder that nobody else may write is replaced by a fresh one.
TEST(LockDirectory, AnythingButRootsOwnFolderIsReplacedByAFreshOne)
{
    kest::test::LayRootCanary();
    auto expectFreshFolder = [] {
        struct stat st = {};
        // lstat looks at the name itself: with stat, a link to a good folder would pass for the
        // folder.
        ASSERT_EQ(lstat("/tmp/lock", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_FALSE(kest::test::Exists("/tmp/lock/inside"));
        EXPECT_TRUE(kest::test::Exists("/tmp/lock/lock_pkg"));
        EXPECT_TRUE(kest::test::RootCanaryIntact());
    };
    for (const kest::test::Plant &plant : kest::test::Plants()) {
        SCOPED_TRACE(plant.what);
        RemoveLockDirectory();
        kest::test::ClearName("/tmp/lock");
        plant.lay("/tmp/lock");
        kest::test::HangGuard guard(plant.what);
        ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
        EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
        expectFreshFolder();
    }
    struct Case {
        const char *what;
        uid_t owner;
        mode_t mode;
        // Whether the folder is used as it stands, seen by the marker file surviving in it. Write
        // permission for others alone, as in 0702, is enough to have it replaced, and the sticky
        // bit of 01777 does not change that.
        bool kept;
    } cases[] = {
        {"ours", geteuid(), 0755, true},
        {"ours, open to all with the sticky bit", geteuid(), 01777, false},
        {"another user's", 1234, 0755, false},
        {"writable by all", geteuid(), 0777, false},
        {"writable by others", geteuid(), 0702, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RemoveLockDirectory();
        kest::test::ClearName("/tmp/lock");
        ASSERT_EQ(mkdir("/tmp/lock", 0700), 0);
        kest::test::WriteFile("/tmp/lock/kept", "");
        ASSERT_EQ(chown("/tmp/lock", c.owner, getegid()), 0);
        // Set with chmod because the umask would take bits away from a mode given to mkdir, and
        // 0777 might arrive as 0755.
        ASSERT_EQ(chmod("/tmp/lock", c.mode), 0);
        EXPECT_EQ(QLIBCFileLock(0x806, 0), 0);
        EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
        EXPECT_EQ(kest::test::Exists("/tmp/lock/kept"), c.kept);
        expectFreshFolder();
    }
    RemoveLockDirectory();
}

TEST_F(LockTable, OnlySharedAndExclusiveRequestsAreTaken)
{
    // None, the unlock operation, blocking ones: refused at once, nothing held.
    for (unsigned int op : {0u, 1u, 2u, 4u, 8u, 9u, 0xAu, 0xFu}) {
        SCOPED_TRACE(op);
        double refused = ShortestOfThree([op] {
            EXPECT_EQ(QLIBCFileLock(0x800 | op, 1), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        });
        // The limit lies below a single pause of 50 ms, so even one retry within the second
        // allowed would exceed it.
        EXPECT_LT(refused, 0.04);
        EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX));
        EXPECT_TRUE(LockDescriptors().empty());
        QLIBIFileLockCloseAll();
    }
}

// The waits go through core's pause: each attempt after the first follows
// a pause of 50 ms, 20 a second of the time-out.
TEST_F(LockTable, WaitsForTheHolderUntilTheTimeOut)
{
    // Waiting is measured by the pauses counted here and not by a clock, so the expected figures
    // can be exact.
    kest::test::TestPauses pauses;
    {
        Holder holder("lock_kestinfo", LOCK_EX);
        double once = ShortestOfThree([] {
            EXPECT_EQ(QLIBCFileLock(0x806, 0), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
        });
        EXPECT_LT(once, 0.04) << "a time-out of 0 tries once";
        EXPECT_EQ(pauses.Count(), 0u) << "a time-out of 0 tries once";

        EXPECT_EQ(QLIBCFileLock(0x805, 1), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
        // 20 pauses of 50 ms make the 1000000 microseconds, with 21 attempts around them.
        EXPECT_EQ(pauses.Count(), 20u);
        EXPECT_EQ(pauses.Microseconds(), 1000000u);
    }
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX)) << "a failed call holds nothing";

    Holder briefly("lock_kestinfo", LOCK_EX);
    const uint64_t start = pauses.Microseconds();
    // At takes a time on the running total, which already stands at one second here, hence the
    // added start. The holder lets go after 300 ms, that is after six pauses, well inside the five
    // seconds allowed.
    pauses.At(start + 300000, [&briefly] { briefly.Release(); });
    ASSERT_EQ(QLIBCFileLock(0x806, 5), 0);
    EXPECT_EQ(pauses.Microseconds() - start, 300000u)
        << "taken at the first attempt after the holder let go";
    EXPECT_FALSE(LockFree("lock_kestinfo", LOCK_SH));
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
}

TEST_F(LockTable, TakesEveryRequestedLockOrNone)
{
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);  // held before: its count must survive
    {
        Holder holder("lock_smb", LOCK_EX);
        // Only lock_smb is taken by someone else. Whatever the call got before reaching it has to
        // be given back, while the hold on lock_kestinfo from before stays.
        EXPECT_EQ(QLIBCFileLock(0x800 | 0x10 | 0x40 | 0x10000 | QLIB_LOCK_EXCLUSIVE, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
        EXPECT_TRUE(LockFree("lock_pw", LOCK_EX));
        EXPECT_TRUE(LockFree("lock_connect", LOCK_EX));
    }
    EXPECT_FALSE(LockFree("lock_kestinfo", LOCK_SH));
    // The count has to be back at 1. Had the failed call left it at 2, this one unlock would not
    // free the file.
    ASSERT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX)) << "the failed call left a reference";

    ASSERT_EQ(QLIBCFileLock(0x800 | 0x10 | 0x40 | QLIB_LOCK_EXCLUSIVE, 0), 0);
    for (const char *name : {"lock_kestinfo", "lock_pw", "lock_smb"}) {
        EXPECT_FALSE(LockFree(name, LOCK_SH)) << name;
    }
    ASSERT_EQ(QLIBCFileUnlock(0x800 | 0x10 | 0x40), 0);
    for (const char *name : {"lock_kestinfo", "lock_pw", "lock_smb"}) {
        EXPECT_TRUE(LockFree(name, LOCK_EX)) << name;
    }
}

TEST_F(LockTable, NestedLocksAreCounted)
{
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    // The count is now 3, and two unlocks leave 1. Had this request turned the hold into a shared
    // one, the LOCK_SH probe below would succeed.
    ASSERT_EQ(QLIBCFileLock(0x805, 0), 0);  // shared under exclusive only counts
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_FALSE(LockFree("lock_kestinfo", LOCK_SH)) << "still held exclusively";
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX));
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0) << "a lock not held is ignored";
}

TEST_F(LockTable, ExclusiveOverOwnSharedFailsAtOnce)
{
    ASSERT_EQ(QLIBCFileLock(0x805, 0), 0);
    double refused = ShortestOfThree([] {
        // Waiting cannot help when the shared hold is the caller's own, so the five seconds must
        // not be used up. lock_pw, asked for in the same call, must not stay locked either.
        EXPECT_EQ(QLIBCFileLock(0x10 | 0x800 | QLIB_LOCK_EXCLUSIVE, 5), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    });
    EXPECT_LT(refused, 0.04);
    EXPECT_TRUE(LockFree("lock_pw", LOCK_EX));
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_SH));
    EXPECT_FALSE(LockFree("lock_kestinfo", LOCK_EX));
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX)) << "the count was raised by the refusal";
}

TEST_F(LockTable, SharedLocksCoexistAcrossProcesses)
{
    Holder reader("lock_smb", LOCK_SH);
    ASSERT_EQ(QLIBCFileLock(0x45, 0), 0);
    // Our own shared hold goes first, so that the refusal below comes from the other holder and
    // not from the rule against exclusive over own shared.
    EXPECT_EQ(QLIBCFileUnlock(0x40), 0);
    EXPECT_EQ(QLIBCFileLock(0x46, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
}

TEST_F(LockTable, RequestsWithoutLockBitsSucceed)
{
    EXPECT_EQ(QLIBCFileLock(QLIB_LOCK_SHARED, 0), 0);
    EXPECT_EQ(QLIBCFileLock(QLIB_LOCK_EXCLUSIVE, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0), 0);
    EXPECT_TRUE(LockDescriptors().empty());
}

TEST_F(LockTable, LinksAreNotFollowedAndTheFailureIsLoggedOnce)
{
    // The target exists, so an open that followed the link would succeed and the lock would be
    // taken.
    kest::test::WriteFile("/tmp/elsewhere", "");
    ASSERT_EQ(unlink("/tmp/lock/lock_kestinfo"), 0);
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/lock/lock_kestinfo"), 0);

    kest::test::TestPauses pauses;
    EXPECT_EQ(QLIBCFileLock(0x806, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    EXPECT_EQ(pauses.Microseconds(), 1000000u) << "tried for the whole second";
    const std::string text =
        " Failed to open /tmp/lock/lock_kestinfo, "
        "errno=40/Too many levels of symbolic links";
    int logged = 0;
    for (const std::string &line : kest::test::SyslogTexts(LOG_ERR)) {
        // The line number after the file name is not fixed, so only the start and the end of the
        // text are compared. The size check keeps the subtraction from wrapping below zero.
        if (line.rfind("file_lock.cpp:", 0) == 0 && line.size() > text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0) {
            ++logged;
        }
    }
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(LockDescriptors().empty());
}

TEST_F(LockTable, DescriptorsAreClosedOnExecAndInChildren)
{
    ASSERT_EQ(QLIBCFileLock(0x800 | 0x40 | QLIB_LOCK_EXCLUSIVE, 0), 0);
    std::vector<int> fds = LockDescriptors();
    // One descriptor for each lock held.
    ASSERT_EQ(fds.size(), 2u);
    for (int fd : fds) {
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }

    pid_t child = fork();
    if (child == 0) {
        // A forked child shares the parent's open files, and a flock belongs to the open file.
        // Closing the child's copies leaves the lock in place, whereas an unlock through them
        // would release it for the parent too.
        int status = QLIBIFileLockCloseAll() == 0 ? 0 : 1;
        // Each check has its own bit, so the exit status names what failed: 6 would mean that
        // descriptors were left and the lock was taken.
        status |= LockDescriptors().empty() ? 0 : 2;
        // The table is free again in the child, and the parent's lock holds.
        status |= QLIBCFileLock(0x806, 0) == -1 ? 0 : 4;
        // Leaves without running the exit handlers or flushing the output buffers copied from the
        // parent.
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(LockFree("lock_kestinfo", LOCK_SH));
    EXPECT_EQ(QLIBCFileUnlock(0x840), 0);
    EXPECT_TRUE(LockFree("lock_kestinfo", LOCK_EX));
    EXPECT_TRUE(LockDescriptors().empty());
}

// A lock counts for the process that took it alone: a child, however it was
// forked, holds none of its parent's, can take none of them while the parent
// holds it, and gives none back.
TEST_F(LockTable, AChildHoldsNoneOfItsParentsLocks)
{
    struct Fork {
        const char *what;
        // Returns the child's pid to the parent, and the child has to exit with 0 when work
        // returns true. A plain function pointer, so the lambdas given to it can capture nothing.
        pid_t (*start)(bool (*work)());
    };
    const Fork forks[] = {
        {"fork",
         [](bool (*work)()) {
             pid_t pid = fork();
             if (pid == 0) {
                 _exit(work() ? 0 : 1);
             }
             return pid;
         }},
        {"ForkWork", [](bool (*work)()) { return kest::core::ForkWork(work); }},
    };
    for (const Fork &f : forks) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(QLIBCFileLock(0x40 | QLIB_LOCK_EXCLUSIVE, 0), 0);
        pid_t child = f.start([] {
            // The child gets a copy of the parent's table. If that copy counted, both requests
            // would merely raise a count and succeed, and the unlock could release the parent's
            // lock through the shared open file. Here the unlock returns 0 because a lock not held
            // is ignored.
            return QLIBCFileLock(0x40 | QLIB_LOCK_EXCLUSIVE, 0) == -1 &&
                   QLIBCFileLock(0x40 | QLIB_LOCK_SHARED, 0) == -1 && QLIBCFileUnlock(0x40) == 0 &&
                   !LockFree("lock_smb", LOCK_SH);
        });
        ASSERT_GT(child, 0);
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The whole wait status is 0 only for a normal exit with code 0, so a child ended by a
        // signal fails here too.
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(LockFree("lock_smb", LOCK_SH)) << "still the parent's";
        EXPECT_EQ(QLIBCFileUnlock(0x40), 0);
        EXPECT_TRUE(LockFree("lock_smb", LOCK_EX));
    }
}

// Each lock looks for the lock files only when the directory changed since
// they were all found: a removal changes it, and the file comes back.
TEST(LockDirectory, ALockFileRemovedAfterTheCheckComesBack)
{
    RemoveLockDirectory();
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);  // found them all: remembered
    for (const char *name : {"lock_smb", "lock_pkg"}) {
        SCOPED_TRACE(name);
        // Past the clock's tick of the directory's last change, as any
        // removal after the directory settled is.
        struct stat dir = {};
        ASSERT_EQ(lstat("/tmp/lock", &dir), 0);
        struct timespec now = {};
        // File times come from this coarse clock, which moves in ticks. A removal within the tick
        // of the last change would leave the directory's time as it was, and the change could not
        // be seen, so the loop waits until the clock has passed it.
        do {
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
        } while (now.tv_sec < dir.st_ctim.tv_sec ||
                 (now.tv_sec == dir.st_ctim.tv_sec && now.tv_nsec <= dir.st_ctim.tv_nsec));
        ASSERT_EQ(unlink(LockPath(name).c_str()), 0);
        // Asks for lock_smb in both rounds, so the second shows that a missing file comes back
        // even when its lock was not requested.
        EXPECT_EQ(QLIBCFileLock(0x46, 0), 0);
        EXPECT_TRUE(kest::test::Exists(LockPath(name)));
        EXPECT_EQ(QLIBCFileUnlock(0x40), 0);
    }
}
