// Progress of long disk jobs run by other processes: resize2fs and dd.

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "disks/sandboxed/running_dd.h"
#include "kest_disk.h"
#include "kest_fs.h"
#include "program_run.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/standin_ps.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::WriteFile;

namespace {

// The progress reader's one-second pauses, taken at once and counted; each
// may first change what the reader sees next.
class Pauses {
public:
    // The hook kest::core::clockPause is a plain function pointer, so the lambda put there can
    // capture nothing; the callback and the count are static for that reason. The constructor
    // resets both, which lets a loop build a fresh object in each round. Two objects alive at once
    // would share one count and one callback.
    explicit Pauses(std::function<void(int)> atPause = nullptr)
    {
        atPause_ = std::move(atPause);
        count_ = 0;
        saved_ = kest::core::clockPause;
        kest::core::clockPause = [](uint64_t microseconds) {
            EXPECT_EQ(microseconds, 1000000u);
            // Raised before the callback runs, so the callback sees 1 at the first pause.
            ++count_;
            if (atPause_) {
                atPause_(count_);
            }
        };
    }
    ~Pauses() { kest::core::clockPause = saved_; }
    Pauses(const Pauses &) = delete;
    Pauses &operator=(const Pauses &) = delete;
    int Count() const { return count_; }

private:
    static inline std::function<void(int)> atPause_;
    static inline int count_ = 0;
    void (*saved_)(uint64_t);
};

void Reap(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
}

// The listing names /dev/md2 alone, yet the /dev/vg1/volume_1 case below is expected to succeed
// with it too.
constexpr const char *kResizeRunning = "  412 /sbin/resize2fs /dev/md2\n  413 [kworker/0:1]\n";

TEST(FSExpandProgress, ReadsThePercentageWhileResize2fsRuns)
{
    kest::test::InstallStandInPs(kResizeRunning);
    WriteFile("/tmp/resize2fs.progress.md2", "37.5\n");
    // The file name is the device without "/dev/" and with the remaining slash turned into a dot:
    // /dev/vg1/volume_1 gives vg1.volume_1. This text has no newline and the one for md2 has, and
    // both must parse.
    WriteFile("/tmp/resize2fs.progress.vg1.volume_1", "100");
    const struct {
        const char *device;
        float percent;
    } cases[] = {{"/dev/md2", 37.5f}, {"/dev/vg1/volume_1", 100.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        float percent = -1;
        ASSERT_EQ(KESTFSExpandProgressGet(c.device, &percent), 0);
        EXPECT_FLOAT_EQ(percent, c.percent);
    }
}

TEST(FSExpandProgress, WaitsForAFileThatComesLater)
{
    kest::test::InstallStandInPs(kResizeRunning);
    Pauses pauses([](int count) {
        // The file appears during the second pause, so the look that follows it must succeed and
        // the count stays at 2.
        if (count == 2) {
            WriteFile("/tmp/resize2fs.progress.md2", "12.25");
        }
    });
    float percent = -1;
    ASSERT_EQ(KESTFSExpandProgressGet("/dev/md2", &percent), 0);
    EXPECT_FLOAT_EQ(percent, 12.25f);
    EXPECT_EQ(pauses.Count(), 2);
}

TEST(FSExpandProgress, AFileRootDidNotWriteIsNoValue)
{
    kest::test::InstallStandInPs(kResizeRunning);
    const struct {
        const char *what;
        void (*plant)();
    } cases[] = {
        {"another user's file",
         [] {
             WriteFile("/tmp/resize2fs.progress.md2", "99");
             // Uid 65534 is simply not root; the text would parse as 99, so the owner alone must
             // make the reader refuse it.
             ASSERT_EQ(chown("/tmp/resize2fs.progress.md2", 65534, 65534), 0);
         }},
        {"a link",
         [] {
             WriteFile("/tmp/elsewhere", "99");
             // The target is an ordinary file with a good value, which leaves the link itself as
             // the only ground for refusal.
             ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/resize2fs.progress.md2"), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The round before leaves its 12.25 file here, and symlink() would fail with EEXIST on a
        // name that is taken.
        unlink("/tmp/resize2fs.progress.md2");
        c.plant();
        // resize2fs then writes its own.
        Pauses pauses([](int count) {
            if (count == 2) {
                // Unlinking first gives the name a new file, instead of new text in a file that
                // 65534 still owns or that is reached through the link.
                unlink("/tmp/resize2fs.progress.md2");
                WriteFile("/tmp/resize2fs.progress.md2", "12.25");
            }
        });
        float percent = -1;
        ASSERT_EQ(KESTFSExpandProgressGet("/dev/md2", &percent), 0);
        EXPECT_FLOAT_EQ(percent, 12.25f);
        EXPECT_EQ(pauses.Count(), 2);
    }
}

TEST(FSExpandProgress, GivesUpAfterFourSecondsWithoutResize2fs)
{
    // No resize2fs is listed, so even the well-formed 50 must not be reported. The reader pauses
    // four times for one second each, then fails and sets the output to 0, overwriting the -1 it
    // started with.
    kest::test::InstallStandInPs("  1 /sbin/init\n");
    WriteFile("/tmp/resize2fs.progress.md2", "50");
    Pauses pauses;
    float percent = -1;
    EXPECT_EQ(KESTFSExpandProgressGet("/dev/md2", &percent), -1);
    EXPECT_EQ(percent, 0.0f);
    EXPECT_EQ(pauses.Count(), 4);
}

TEST(FSExpandProgress, ANegativeValueIsNoValue)
{
    kest::test::InstallStandInPs(kResizeRunning);
    WriteFile("/tmp/resize2fs.progress.md2", "-5");
    // resize2fs ends after two seconds without a good value.
    Pauses pauses([](int count) {
        // From here on the listing is empty, which ends the wait; while resize2fs was listed, the
        // bad value only made the reader try again.
        if (count == 2) {
            kest::test::InstallStandInPs("");
        }
    });
    float percent = -1;
    EXPECT_EQ(KESTFSExpandProgressGet("/dev/md2", &percent), -1);
    EXPECT_EQ(percent, 0.0f);
    bool logged = false;
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        // The search text stops at "errno=", leaving the number after it open. One matching entry
        // among the logged errors is enough.
        logged = logged ||
                 text.find(
                     " percent is illegal after fget and atof, progress file "
                     "/tmp/resize2fs.progress.md2, percent=-5.000000, errno=") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    // Cleared so that the code checked below can only come from the call with the null device.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTFSExpandProgressGet(nullptr, &percent), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A child running the program until the test kills and reaps it.
pid_t StartChild(const char *path, const std::vector<std::string> &argv)
{
    // The pid is read before Release(), because the Program object ends with this function while
    // the child has to live on. From then on the caller must kill and reap it. A failed start
    // gives -1.
    kest::core::RunOptions options;
    options.program = path;
    kest::core::Program program;
    if (!program.Start(argv, options)) {
        return -1;
    }
    pid_t pid = program.Pid();
    program.Release();
    return pid;
}

pid_t StartSleep()
{
    return StartChild("/bin/sleep", {"sleep", "60"});
}

// A pid no process has any more.
pid_t DeadPid()
{
    // The child leaves through _exit so that it runs none of the test program's exit handlers and
    // flushes none of its copied buffers. Reaping matters: an unreaped child would still hold its
    // pid.
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    Reap(pid);
    return pid;
}

std::string DDFile(const std::string &disk, pid_t pid)
{
    // For disk sda and pid 412 this is /tmp/kestdd.sda.412.
    return "/tmp/kestdd." + disk + "." + std::to_string(pid);
}

// Kills and reaps; true when the process was still there to be killed.
bool Stop(pid_t pid)
{
    bool alive = kill(pid, 0) == 0;
    kill(pid, SIGKILL);
    Reap(pid);
    return alive;
}

TEST(DiskDDProgress, ReadsTheLiveDDOfTheDisk)
{
    pid_t dd = kest::test::StartRunningDD();
    pid_t dead = DeadPid();
    WriteFile(DDFile("sda", dead), "1/2\n");
    // The file counts bytes and the call reports MiB: 1073741824 / 1048576 = 1024 and 4294967296 /
    // 1048576 = 4096. The dead pid's "1/2" for the same disk must not be picked instead.
    WriteFile(DDFile("sda", dd), "1073741824/4294967296\n");
    WriteFile(DDFile("sdb", dead), "1/2\n");
    for (const char *disk : {"sda", "/dev/sda"}) {
        SCOPED_TRACE(disk);
        uint64_t done = 0;
        uint64_t total = 0;
        ASSERT_EQ(KESTDiskDDProgressGet(disk, &done, &total), 0);
        EXPECT_EQ(done, 1024u);
        EXPECT_EQ(total, 4096u);
    }
    EXPECT_TRUE(Exists(DDFile("sda", dd)));
    EXPECT_TRUE(Exists(DDFile("sdb", dead)));

    // A live dd whose file holds no counts is an error, -1, unlike the 0 returned when no dd is
    // found; the output keeps its 7.
    WriteFile(DDFile("sda", dd), "copying\n");
    uint64_t done = 7;
    uint64_t total = 7;
    EXPECT_EQ(KESTDiskDDProgressGet("sda", &done, &total), -1);
    EXPECT_EQ(done, 7u);
    EXPECT_TRUE(Stop(dd));
}

TEST(DiskDDProgress, WithoutALiveDDLeavesTheOutputsAloneAndDropsStaleFiles)
{
    pid_t sleeper = StartSleep();  // alive, but not a dd: its pid was reused
    pid_t dead = DeadPid();
    WriteFile(DDFile("sda", dead), "1/2\n");
    WriteFile(DDFile("sda", sleeper), "1/2\n");
    WriteFile(DDFile("sda", getpid()), "1/2\n");
    pid_t otherDisk = kest::test::StartRunningDD();
    // "sdaa" begins with "sda", so this live dd would be found if the disk name were matched as a
    // bare prefix, without the dot after it.
    WriteFile(DDFile("sdaa", otherDisk), "1/2\n");
    uint64_t done = 7;
    uint64_t total = 7;
    // The star must be taken literally. As a pattern it would match the file of the live dd on
    // sdaa, and its "1/2" would be read.
    EXPECT_EQ(KESTDiskDDProgressGet("sd*", &done, &total), 0);
    EXPECT_EQ(KESTDiskDDProgressGet("sda", &done, &total), 0);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(total, 7u);
    EXPECT_FALSE(Exists(DDFile("sda", dead)));
    EXPECT_FALSE(Exists(DDFile("sda", sleeper)));
    EXPECT_FALSE(Exists(DDFile("sda", getpid())));
    EXPECT_TRUE(Exists(DDFile("sdaa", otherDisk)));
    EXPECT_TRUE(Stop(sleeper));
    EXPECT_TRUE(Stop(otherDisk));
    EXPECT_EQ(KESTDiskDDProgressGet(nullptr, &done, &total), -1);
}

TEST(DiskDDKill, KillsOnlyTheDDOfTheDisk)
{
    pid_t sleeper = StartSleep();
    pid_t other = kest::test::StartRunningDD();
    pid_t dd = kest::test::StartRunningDD();
    pid_t dead = DeadPid();
    // Pid 1 and the test's own pid are alive but are no dd; a kill that went by the file name
    // alone would hit them.
    WriteFile(DDFile("sda", 1), "1/2\n");
    WriteFile(DDFile("sda", getpid()), "1/2\n");
    WriteFile(DDFile("sda", sleeper), "1/2\n");
    WriteFile(DDFile("sda", dead), "1/2\n");
    WriteFile(DDFile("sda", dd), "1/2\n");
    WriteFile(DDFile("sdb", other), "1/2\n");

    ASSERT_EQ(KESTDiskDDKill("/dev/sda"), 0);
    int status = 0;
    // The dd is this test's child, so its status stays available until this wait, which shows that
    // SIGKILL ended it.
    ASSERT_EQ(waitpid(dd, &status, 0), dd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(kill(sleeper, 0), 0);
    EXPECT_EQ(kill(other, 0), 0);
    EXPECT_EQ(kill(1, 0), 0);

    // Nothing is left to kill for the disk, and no file of it either.
    EXPECT_EQ(KESTDiskDDKill("sda"), 0);
    for (pid_t pid : {1, getpid(), sleeper, dead, dd}) {
        EXPECT_FALSE(Exists(DDFile("sda", pid))) << pid;
    }
    EXPECT_TRUE(Stop(sleeper));
    EXPECT_TRUE(Stop(other));
    EXPECT_EQ(KESTDiskDDKill(nullptr), -1);
}

TEST(DiskDDKill, AFileRootDidNotLayNamesNoDD)
{
    pid_t dd = kest::test::StartRunningDD();
    const struct {
        const char *what;
        // Takes the file name as an argument because the name holds the dd's pid, known only at
        // run time.
        std::function<void(const std::string &)> plant;
    } cases[] = {
        {"another user's file",
         [](const std::string &file) {
             WriteFile(file, "1/2\n");
             ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
         }},
        {"a link",
         [](const std::string &file) { ASSERT_EQ(symlink("/tmp/elsewhere", file.c_str()), 0); }},
    };
    WriteFile("/tmp/elsewhere", "1/2\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = DDFile("sda", dd);
        c.plant(file);
        struct stat laid = {};
        // An ASSERT that fails inside plant returns from the lambda only, so this check is what
        // stops the test when nothing was laid. Using lstat records the link's own inode, not its
        // target's.
        ASSERT_EQ(lstat(file.c_str(), &laid), 0);
        uint64_t done = 7;
        uint64_t total = 7;
        // The dd is alive and the text is well formed, yet the result is the one for no dd at all:
        // 0, with the outputs untouched.
        EXPECT_EQ(KESTDiskDDProgressGet("sda", &done, &total), 0);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(KESTDiskDDKill("sda"), 0);
        EXPECT_EQ(kill(dd, 0), 0) << "root's dd of another disk goes on";
        // Read, never moved nor removed: it is not root's to tidy.
        struct stat now = {};
        ASSERT_EQ(lstat(file.c_str(), &now), 0);
        // The same inode shows that the entry was not replaced by a new file under the same name.
        EXPECT_EQ(now.st_ino, laid.st_ino);
        EXPECT_EQ(kest::test::RootLeftovers(file), std::vector<std::string>{});
        unlink(file.c_str());
    }
    // The link's target must not have been written through the link either.
    EXPECT_EQ(kest::test::ReadFile("/tmp/elsewhere"), "1/2\n");
    EXPECT_TRUE(Stop(dd));
}

}  // namespace
