// Process information: the process listing, loaded modules, pid files and their
// signals, and the status fields of a pid.

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <syslog.h>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qlib_err.h"
#include "qlib_proc.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_ps.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::WriteFile;

namespace {

// A child that runs until killed, under a name of our choosing in ps.
class Daemon {
public:
    explicit Daemon(const std::string &name)
    {
        std::string link = "/tmp/" + name;
        // The program runs under the link's path, which is what ps lists. For a second Daemon of
        // the same name symlink fails because the link exists, and the exec uses that one.
        symlink("/bin/sleep", link.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            // The sleep ends by itself after a minute, should the destructor not get to run.
            execl(link.c_str(), link.c_str(), "60", nullptr);
            _exit(127);
        }
        usleep(50000);  // until it has exec'd
    }
    ~Daemon() { Stop(); }
    // May be called early and again by the destructor. Setting pid_ to -1 keeps the second call
    // from signalling a number the system may have given to another process, and the test for a
    // positive pid also covers a failed fork, where kill(-1) would reach far beyond one child.
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Lists the entries of /tmp that begin with the prefix; a directory that cannot be opened gives an
// empty list.
std::vector<std::string> TempPsFiles()
{
    std::vector<std::string> names;
    DIR *dir = opendir("/tmp");
    while (struct dirent *entry = dir ? readdir(dir) : nullptr) {
        if (std::string(entry->d_name).rfind("tempQLIBCPs", 0) == 0) {
            names.push_back(entry->d_name);
        }
    }
    if (dir) {
        closedir(dir);
    }
    return names;
}

class ProcessInfo : public testing::Test {
protected:
    void SetUp() override
    {
        kest::sandbox::MakeDirs("/var/run");
        QLIBCErrSetCode(0);
    }
};

}  // namespace

TEST_F(ProcessInfo, PsFindsProcessesByName)
{
    kest::test::InstallStandInPs();
    Daemon first("kestdaemon"), second("kestdaemon");
    int pids[4] = {};
    ASSERT_EQ(QLIBCPs("kestdaemon", pids, 4), 2) << "the grep itself is not counted";
    std::vector<int> found(pids, pids + 2);
    // Sorted on both sides, so the test does not depend on the order in which ps lists the two.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{std::min(first.pid(), second.pid()),
                                       std::max(first.pid(), second.pid())}));

    int one[1] = {};
    // Only one pid is stored though two match, so a return value above the array's size tells the
    // caller that some are missing.
    EXPECT_EQ(QLIBCPs("kestdaemon", one, 1), 2) << "the count goes beyond the room";
    EXPECT_TRUE(one[0] == first.pid() || one[0] == second.pid());
    EXPECT_EQ(QLIBCPs("nosuchdaemon", pids, 4), 0);
    EXPECT_EQ(QLIBCProcIsAlive("kestdaemon"), 1);
    EXPECT_EQ(QLIBCProcIsRunning("kestdaemon"), 1);
    EXPECT_EQ(QLIBCProcIsAlive("nosuchdaemon"), 0);
    EXPECT_EQ(QLIBCProcIsRunning("nosuchdaemon"), 0);

    // Stopped before the last query, and reaped too, so that no zombie under this name is left for
    // ps to show.
    first.Stop();
    second.Stop();
    EXPECT_EQ(QLIBCProcIsAlive("kestdaemon"), 0);
    EXPECT_TRUE(TempPsFiles().empty()) << "no temporary file is left behind";
    auto calls = kest::test::StandInCalls();
    // Three QLIBCPs and three QLIBCProcIsAlive calls make the six wide listings; the two
    // QLIBCProcIsRunning calls make the others. A query added above changes these numbers.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "/bin/ps -Iwww"), 6);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "/bin/ps -I"), 2);
}

TEST_F(ProcessInfo, PsReadsWholeLinesAndSkipsWhatIsNoProcess)
{
    // Over 3000 characters, with another number near the end. A reader that took the line in
    // pieces could treat the remainder as a line of its own, and cutting it short must not cost
    // the match.
    std::string longLine = "  812 /usr/bin/kestworker " + std::string(3000, 'a') + " 99 --tail\n";
    kest::test::InstallStandInPs(longLine +
                                 "  813 grep kestworker\n"
                                 "  814 sh -c /bin/grep 'kestworker'\n"
                                 "no pid kestworker\n"
                                 "815 /usr/bin/kestworker\n");
    int pids[4] = {};
    // Of the five lines two count: 812, and 815 although it has no leading blanks. The search's
    // own grep and sh lines are left out, as is the line without a number.
    ASSERT_EQ(QLIBCPs("kestworker", pids, 4), 2);
    EXPECT_EQ(pids[0], 812);
    EXPECT_EQ(pids[1], 815);
}

TEST_F(ProcessInfo, PsNamesCannotChangeTheCommand)
{
    // The listing holds none of the names below, so the answer is 0 for each unless part of a name
    // ran as a command.
    kest::test::InstallStandInPs("  1 init\n");
    int pids[1];
    for (const char *name : {"x'; touch /tmp/ran; echo '", "$(touch /tmp/ran)", "`touch /tmp/ran`",
                             "a\ntouch /tmp/ran"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QLIBCPs(name, pids, 1), 0);
        EXPECT_EQ(QLIBCProcIsRunning(name), 0);
    }
    EXPECT_FALSE(Exists("/tmp/ran"));

    EXPECT_EQ(QLIBCPs(nullptr, pids, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    QLIBCErrSetCode(0);
    // A null name gives 0, the same as a process that is not running; only the error code shows
    // the difference.
    EXPECT_EQ(QLIBCProcIsAlive(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST_F(ProcessInfo, ModuleIsLoadLooksForItsDirectory)
{
    kest::sandbox::MakeDirs("/sys/module/kest_md");
    // An entry that exists but is no directory: answered with -1 and a code, while an absent one
    // is a plain 0 with no code.
    WriteFile("/sys/module/plainfile", "");
    struct {
        const char *name;
        int result, code;
    } cases[] = {
        {"kest_md", 1, 0},
        {"absent", 0, 0},
        {"plainfile", -1, 0xA000},
        {"", -1, 0x0D00},
        {nullptr, -1, 0x0D00},
        // A module's name is one entry of /sys/module: /sys itself is none.
        {"..", -1, 0x0D00},
        {".", -1, 0x0D00},
        {"../module", -1, 0x0D00},
        {"plainfile/x", -1, 0x0D00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCProcModuleIsLoad(c.name), c.result);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

TEST_F(ProcessInfo, PidFilesNameOnlyRealPids)
{
    ASSERT_EQ(QLIBCProcPidFileWrite("/var/run/kest.pid"), 0);
    EXPECT_EQ(kest::test::ReadFile("/var/run/kest.pid"), std::to_string(getpid()) + "\n");
    EXPECT_EQ(QLIBCProcPidFileRead("/var/run/kest.pid"), getpid());
    EXPECT_EQ(QLIBCProcIsAliveByPidFile("/var/run/kest.pid"), 1);

    // Unusable content reads as 0, a file that cannot be read as -1. 4294967295 is 2^32 - 1 and
    // would turn into -1 in a 32-bit int, which kill takes as every process it may signal; the row
    // of nines does not fit 64 bits either.
    struct {
        const char *content;
        int pid;
    } contents[] = {
        {"123\n", 123},
        {"  77", 77},
        {"abc\n", 0},
        {"", 0},
        {"-1\n", 0},
        {"4294967295\n", 0},
        {"99999999999999999999\n", 0},
    };
    for (const auto &c : contents) {
        SCOPED_TRACE(c.content);
        WriteFile("/var/run/test.pid", c.content);
        EXPECT_EQ(QLIBCProcPidFileRead("/var/run/test.pid"), c.pid);
    }
    EXPECT_EQ(QLIBCProcPidFileRead("/var/run/none.pid"), -1);
    EXPECT_EQ(QLIBCProcPidFileRead(nullptr), -1);
    EXPECT_EQ(QLIBCProcPidFileWrite(nullptr), -1);
    EXPECT_EQ(QLIBCProcPidFileWrite("/var/run/no/such/dir.pid"), -1);
    // None of the failures above sets the error code, so callers of the pid file functions must
    // look at the result.
    EXPECT_EQ(QLIBCErrGet(), 0);
}

TEST_F(ProcessInfo, APidFileUnderTmpIsNeverWrittenThroughALinkOrIntoAnotherUsersFile)
{
    const std::string pid = std::to_string(getpid()) + "\n";
    const struct {
        const char *what;
        void (*plant)();
    } cases[] = {
        {"a link", [] { ASSERT_EQ(symlink("/tmp/victim", "/tmp/job.pid"), 0); }},
        {"a second name", [] { ASSERT_EQ(link("/tmp/victim", "/tmp/job.pid"), 0); }},
        {"another user's file",
         [] {
             WriteFile("/tmp/job.pid", "1\n");
             ASSERT_EQ(chown("/tmp/job.pid", 65534, 65534), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // symlink and link refuse a name that is taken, so each round has to start with these
        // names free.
        unlink("/tmp/job.pid");
        unlink("/tmp/job.pid.untrusted.0");
        WriteFile("/tmp/victim", "kept\n");
        c.plant();
        // Expected to succeed, not to refuse: the planted entry gives way to a new file that holds
        // the pid, and the victim behind it keeps its text.
        ASSERT_EQ(QLIBCProcPidFileWrite("/tmp/job.pid"), 0);
        EXPECT_EQ(kest::test::ReadFile("/tmp/job.pid"), pid);
        EXPECT_EQ(kest::test::ReadFile("/tmp/victim"), "kept\n");
        struct stat st = {};
        // lstat looks at the entry itself and not at what a link leads to. Owner 0 also means that
        // the test has to run as root.
        ASSERT_EQ(lstat("/tmp/job.pid", &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST_F(ProcessInfo, SignalsGoToThePidOfTheFile)
{
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    WriteFile("/var/run/child.pid", std::to_string(child) + "\n");
    EXPECT_EQ(QLIBCProcIsAliveByPidFile("/var/run/child.pid"), 1);
    EXPECT_EQ(QLIBCProcIsAliveByPid(child), 1);
    ASSERT_EQ(QLIBCProcSignalByPidFile("/var/run/child.pid", SIGTERM), 0);
    int status = 0;
    // Has to come before the checks below: until it is reaped, the ended child would still count
    // as alive for signal 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(QLIBCProcIsAliveByPidFile("/var/run/child.pid"), 0);
    EXPECT_EQ(QLIBCProcIsAliveByPid(child), 0);

    WriteFile("/var/run/bad.pid", "-1\n");
    // The codes separate three stages: 0x0D00 for bad arguments, 0x0900 when the file yields no
    // pid, 0x8100 when the signal cannot be delivered. "negative signal" uses the file without a
    // pid and still gets 0x0D00, so arguments are checked before the file is read.
    struct {
        const char *name, *path;
        int sig, code;
    } failures[] = {
        {"gone", "/var/run/child.pid", 0, 0x8100},
        {"no pid", "/var/run/bad.pid", SIGTERM, 0x0900},
        {"missing file", "/var/run/none.pid", SIGTERM, 0x0900},
        {"null path", nullptr, 0, 0x0D00},
        {"negative signal", "/var/run/bad.pid", -1, 0x0D00},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCProcSignalByPidFile(f.path, f.sig), -1);
        EXPECT_EQ(QLIBCErrGet(), f.code);
    }
}

TEST_F(ProcessInfo, AliveByPidCountsOthersProcessesButNoGroups)
{
    EXPECT_EQ(QLIBCProcIsAliveByPid(getpid()), 1);
    // To kill, 0 means the caller's own process group and -1 every process it may signal. Both
    // would succeed, so they have to be turned away before the call.
    EXPECT_EQ(QLIBCProcIsAliveByPid(0), 0);
    EXPECT_EQ(QLIBCProcIsAliveByPid(-1), 0);
    // Unprivileged, signal 0 to root's first process fails with EPERM: it
    // exists all the same.
    pid_t child = fork();
    if (child == 0) {
        // Dropping root cannot be undone, hence the child. Status 2 says that the EPERM condition
        // did not arise, as opposed to 1 for a wrong answer.
        if (setuid(65534) != 0 || kill(1, 0) == 0 || errno != EPERM) {
            _exit(2);
        }
        _exit(QLIBCProcIsAliveByPid(1) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProcessInfo, GetByPidReadsTheStatusFields)
{
    QLIBPROCINFO *info = nullptr;
    ASSERT_EQ(QLIBCProcGetByPid(getpid(), &info), 0);
    EXPECT_EQ(info->pid, getpid());
    EXPECT_EQ(info->ppid, getppid());
    // The process is running at the moment it reads its own status.
    EXPECT_EQ(info->state, 'R');
    std::string comm = kest::test::ReadFile("/proc/self/comm");
    // The kernel ends comm with a newline; erase cuts from there and returns the string.
    EXPECT_EQ(info->szName, comm.erase(comm.find('\n')));
    EXPECT_EQ(info->uid, static_cast<int>(getuid()));
    EXPECT_EQ(info->egid, static_cast<int>(getegid()));
    QLIBCProcInfoFree(info);

    // Real and effective ids apart, and a name with a blank in it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_NAME, "kest worker 1");
        // The group ids go first: once the user ids are changed, the process no longer has the
        // right to set them.
        if (setresgid(1001, 1002, 1002) != 0 || setresuid(2001, 2002, 2002) != 0) {
            _exit(1);
        }
        // Sends one byte, the terminator of the empty string, to say that name and ids are in
        // place.
        ssize_t ignored = write(ready[1], "", 1);
        (void)ignored;
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Time to get from the write into pause, so that the state is S and not R.
    usleep(20000);
    ASSERT_EQ(QLIBCProcGetByPid(child, &info), 0);
    EXPECT_STREQ(info->szName, "kest worker 1");
    EXPECT_EQ(info->ppid, getpid());
    EXPECT_EQ(info->state, 'S');
    EXPECT_EQ(info->uid, 2001);
    EXPECT_EQ(info->euid, 2002);
    EXPECT_EQ(info->gid, 1001);
    EXPECT_EQ(info->egid, 1002);
    QLIBCProcInfoFree(info);
    kill(child, SIGKILL);
    usleep(50000);
    // An ended child keeps its status file until it is reaped, so the call still succeeds and
    // reports the zombie.
    ASSERT_EQ(QLIBCProcGetByPid(child, &info), 0);
    EXPECT_EQ(info->state, 'Z') << "not reaped yet";
    QLIBCProcInfoFree(info);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // Freeing null has to be accepted; coming back from the call is the whole check.
    QLIBCProcInfoFree(nullptr);
}

TEST_F(ProcessInfo, GetByPidRefusesWhatItCannotRead)
{
    QLIBPROCINFO *info = nullptr;
    // The first three fail the argument check. 4000000 is a well-formed pid, so it gets as far as
    // the status file and fails there with a different code.
    struct {
        const char *name;
        int pid;
        QLIBPROCINFO **out;
        int code;
    } cases[] = {
        {"pid 0", 0, &info, 0x0D00},
        {"negative pid", -4, &info, 0x0D00},
        {"null address", 1, nullptr, 0x0D00},
        {"no such process", 4000000, &info, 0x0900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCProcGetByPid(c.pid, c.out), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        // A refused call leaves the caller's pointer as it was.
        EXPECT_EQ(info, nullptr);
    }
}

// Another kernel's status file, laid over a live process's own.
TEST_F(ProcessInfo, GetByPidFindsFieldsByNameNotByLine)
{
    // Supplies a live pid whose status file can be covered; the child does nothing else.
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    std::string status = "/proc/" + std::to_string(child) + "/status";
    // Each content changes one thing about a valid file: the order, a field left out, a word where
    // a number belongs, or a longer key that merely begins with the wanted one. Of the four
    // numbers after Uid and Gid the first is the real id and the second the effective one.
    struct {
        const char *name;
        const char *content;
        int result;
        const char *logged;  // the field named in the log
    } cases[] = {
        {"other order",
         "Umask:\t0022\nState:\tS (sleeping)\nTgid:\t9\nName:\tkestd\nPid:\t9\nUid:\t5\t6\t6\t6\n"
         "Gid:\t7\t8\t8\t8\nPPid:\t4\n",
         0, nullptr},
        {"missing field", "Name:\tkestd\nState:\tS\nPPid:\t4\nUid:\t5\t6\t6\t6\n", -1, nullptr},
        {"garbled field",
         "Name:\tkestd\nState:\tS\nPPid:\tfour\nUid:\t5\t6\t6\t6\nGid:\t7\t8\t8\t8\n", -1, "PPid"},
        {"key as a prefix only",
         "Names:\tx\nState:\tS\nPPid:\t4\nUid:\t5\t6\t6\t6\nGid:\t7\t8\t8\t8\n", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("/tmp/status", c.content);
        ASSERT_EQ(mount("/tmp/status", status.c_str(), nullptr, MS_BIND, nullptr), 0)
            << strerror(errno);
        QLIBCErrSetCode(0);
        QLIBPROCINFO *info = nullptr;
        int result = QLIBCProcGetByPid(child, &info);
        // Taken off before the assertion below, which leaves the test when it fails and would
        // otherwise leave the false status in place.
        umount(status.c_str());
        ASSERT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_STREQ(info->szName, "kestd");
            EXPECT_EQ(info->state, 'S');
            EXPECT_EQ(info->ppid, 4);
            EXPECT_EQ(info->uid, 5);
            EXPECT_EQ(info->euid, 6);
            EXPECT_EQ(info->gid, 7);
            EXPECT_EQ(info->egid, 8);
            QLIBCProcInfoFree(info);
            continue;
        }
        EXPECT_EQ(QLIBCErrGet(), 0x8100);
        if (c.logged != nullptr) {
            // Two lines of the library file appear in the message: the bracket names the one that
            // set the error, the front the one that logged it, which must be the very next.
            // Putting a line between the two fails this check.
            EXPECT_TRUE(kest::test::SyslogHas(
                LOG_ERR, "proc_get_by_pid.cpp:" + std::to_string(QLIBCErrGetLine() + 1) +
                             " Fail to parse " + c.logged + " from " + status +
                             "[0x8100 proc_get_by_pid.cpp:" + std::to_string(QLIBCErrGetLine()) +
                             "]"));
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}
