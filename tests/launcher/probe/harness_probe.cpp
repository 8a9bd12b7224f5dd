// kest-harness-probe: a test program of tests that pass, fail, crash, hang,
// skip and leave traces, for the harness's own tests (tests/launcher/
// harness_test.cpp) to run as ctest runs a test program. Sandboxed, each test
// in a sandbox of its own, unless KEST_PROBE_PLAIN is set: then each in a
// process of its own, as an unsandboxed program's. Never started by ctest.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sandbox/run_program.h"
#include "support/harness/sanitizers.h"
#include "support/harness/test_runner.h"
#include "launcher/probe/probe_traces.h"

namespace {

using namespace kest::test::probe;

bool FileThere(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string HostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// A process that outlives its test unless something ends it.
void LeaveAProcess(const char *name)
{
    fflush(nullptr);
    if (fork() == 0) {
        setsid();
        prctl(PR_SET_NAME, name);
        for (;;) {
            pause();
        }
    }
}

int gChanged = 0;

}  // namespace

TEST(Probe, LeavesTracesBehind)
{
    for (const char *path : kLeftFiles) {
        std::ofstream(path) << "left\n";
    }
    ASSERT_EQ(mkdir(kLeftMount, 0755), 0);
    ASSERT_EQ(mount("probe", kLeftMount, "tmpfs", 0, nullptr), 0);
    ASSERT_GE(semget(kLeftSemaphore, 1, IPC_CREAT | 0600), 0);
    ASSERT_EQ(kest::sandbox::RunProgram({"/sbin/ip", "link", "add", kLeftLink, "type", "veth",
                                         "peer", "name", "kestprobe1"}),
              0);
    ASSERT_EQ(sethostname(kLeftHostName, strlen(kLeftHostName)), 0);
    LeaveAProcess(kLeftProcess);
}

TEST(Probe, FindsNoTraces)
{
    for (const char *path : kLeftFiles) {
        EXPECT_FALSE(FileThere(path)) << path;
    }
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        EXPECT_EQ(line.find(std::string(" ") + kLeftMount + " "), std::string::npos) << line;
    }
    EXPECT_EQ(semget(kLeftSemaphore, 1, 0), -1);
    EXPECT_EQ(if_nametoindex(kLeftLink), 0u);
    EXPECT_EQ(HostName(), "KestAppliance");
    EXPECT_EQ(ProcessesNamed(kLeftProcess), 0);
}

TEST(Probe, Passes) {}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "the probe's failure";
}

TEST(Probe, Aborts)
{
    fprintf(stderr, "the probe aborts\n");
    abort();
}

TEST(Probe, Segfaults)
{
    fprintf(stderr, "the probe writes through a null pointer\n");
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}

// Caught by AddressSanitizer alone, which ends the process after its report.
TEST(Probe, OverrunsItsBuffer)
{
#if KEST_TEST_ASAN
    char *bytes = static_cast<char *>(malloc(4));
    volatile size_t past = 4;
    bytes[past] = 1;
    free(bytes);
#else
    GTEST_SKIP() << "no AddressSanitizer";
#endif
}

TEST(Probe, Hangs)
{
    LeaveAProcess(kHangingProcess);
    for (;;) {
        pause();
    }
}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe's reason";
}

TEST(Probe, EndsBeforeItsResult)
{
    exit(0);
}

TEST(Probe, ChangesItsProcess)
{
    gChanged = 1;
    ASSERT_EQ(setenv("KEST_PROBE_CHANGED", "1", 1), 0);
    ASSERT_EQ(chdir("/"), 0);
}

TEST(Probe, FindsItsProcessAsItStarted)
{
    EXPECT_EQ(gChanged, 0);
    EXPECT_EQ(getenv("KEST_PROBE_CHANGED"), nullptr);
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_STRNE(cwd, "/");
    free(cwd);
}

class Numbered : public testing::TestWithParam<int> {};

TEST_P(Numbered, Passes) {}

INSTANTIATE_TEST_SUITE_P(Probe, Numbered, testing::Range(0, 7));

int main(int argc, char **argv)
{
    return kest::test::RunTestProgram(argc, argv,
                                      getenv("KEST_PROBE_PLAIN") != nullptr
                                          ? kest::test::Isolation::kProcess
                                          : kest::test::Isolation::kSandbox);
}
