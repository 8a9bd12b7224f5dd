/*
 * Checks the logging macros and the error state behind them, then the sandbox that such tests
 * stand on: captured syslog records, files, mounted volumes and programs replaced by scripts. Log
 * texts carry the line of the macro call, so the tests work it out from __LINE__ beside the call.
 * A line added between the two breaks the expected text.
 */
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::ReadFile;
using kest::test::SyslogHas;
using kest::test::SyslogRecords;

namespace {

// Line of the check inside Open, written on each call, so a test reads it after calling Open.
int checkLine = 0;

int Open(const char *szFile)
{
    checkLine = __LINE__ + 1;
    // Leaves Open with -1 when the condition is false; the 0 below is reached only for a name that
    // is not null.
    QLIB_ARG_CHECK_TEXT(nullptr != szFile, "((void *)0) != szFile", 0, -1);
    return 0;
}

}  // namespace

TEST(Logging, LinesReachSyslogWithTheirPriority)
{
    // The macro fills %s:%d with file and line; only the last %s takes an argument from here.
    QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s", "/etc/kestinfo.conf");
    int line = __LINE__ - 1;
    // This form logs the function instead of the file, and googletest runs a test's body in a
    // method called TestBody.
    QLIB_LOG_FUNC(LOG_DEBUG, "%s(%d): parameter error");
    int funcLine = __LINE__ - 1;
    QLIBCErrSet(0x0900, "file_open.cpp", 12);
    QLIB_LOG(LOG_WARNING, "%s:%d open failed " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    int errLine = __LINE__ - 1;

    EXPECT_TRUE(SyslogHas(LOG_ERR, "logging_test.cpp:" + std::to_string(line) +
                                       " Failed to open /etc/kestinfo.conf"));
    EXPECT_TRUE(
        SyslogHas(LOG_DEBUG, "TestBody(" + std::to_string(funcLine) + "): parameter error"));
    EXPECT_TRUE(SyslogHas(LOG_WARNING, "logging_test.cpp:" + std::to_string(errLine) +
                                           " open failed [0x0900 file_open.cpp:12]"));
    auto records = SyslogRecords();
    // Three macro calls make three records, so QLIBCErrSet logs nothing itself.
    ASSERT_EQ(records.size(), 3u);
    // LOG_USER is stored shifted left by three bits, above the priority, so the record's facility
    // is 1.
    EXPECT_EQ(records[0].facility, LOG_USER >> 3);
}

TEST(Logging, ArgumentChecksLogTheConditionAndSetBadParameter)
{
    ASSERT_EQ(Open(nullptr), -1);
    int line = checkLine;
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCErrGetLine(), line);
    EXPECT_TRUE(SyslogHas(LOG_ERR, "logging_test.cpp:" + std::to_string(line) +
                                       " Invaild Argument (((void *)0) != szFile)=[0]\n"));
}

TEST(Logging, HistoryLogLivesInTheSandbox)
{
    ASSERT_EQ(
        QLIBCErrorLogSet("/var/log/kestupdate.log", "2026/12/15 07:00:00\tStart of the update..."),
        0);
    EXPECT_EQ(ReadFile("/var/log/kestupdate.log"), "2026/12/15 07:00:00\tStart of the update...\n");
}

TEST(Volumes, HaveRealSizesAndAreSeparateFileSystems)
{
    kest::test::MountVolume("/volume1", 64ull << 20);
    kest::test::MountVolume("/volume2", 16ull << 20, "/dev/md3");
    struct statfs st;
    ASSERT_EQ(statfs("/volume1", &st), 0);
    EXPECT_EQ(static_cast<unsigned long long>(st.f_blocks) * st.f_bsize, 64ull << 20);
    kest::test::WriteFile("/volume1/a", "data");
    // rename cannot move a file between file systems, so EXDEV proves that the two volumes are
    // separate mounts.
    EXPECT_EQ(rename("/volume1/a", "/volume2/a"), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_NE(ReadFile("/proc/mounts").find("/dev/md3 /volume2 tmpfs"), std::string::npos);
}

TEST(StandIns, RecordTheirCalls)
{
    kest::test::InstallStandIn("/bin/get_key_value", "echo yes");
    FILE *out = popen("/bin/get_key_value /etc.defaults/kestinfo.conf support_raid", "r");
    ASSERT_NE(out, nullptr);
    char buf[64] = {};
    ASSERT_NE(fgets(buf, sizeof buf, out), nullptr);
    // Waits for the shell to end before the recorded calls are read.
    pclose(out);
    EXPECT_STREQ(buf, "yes\n");
    ASSERT_EQ(kest::test::StandInCalls().size(), 1u);
    EXPECT_EQ(kest::test::StandInCalls()[0],
              "/bin/get_key_value /etc.defaults/kestinfo.conf support_raid");
}
