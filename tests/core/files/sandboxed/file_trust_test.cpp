// A fixed name under /tmp written by root: whatever someone else left there
// is put aside and a fresh file of root's takes its place.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "file_trust.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

constexpr const char *kRunnerLog = "/tmp/.runner.log";
constexpr const char *kRunnerAside = "/tmp/.runner.log.untrusted.0";
constexpr const char *kKeyFile = "/tmp/secret.key";

struct RunnerPlant {
    const char *what;
    std::function<void()> plant;
    bool ours;  // root's own file: written as it is, nothing put aside
};

const RunnerPlant kRunnerPlants[] = {
    {"nothing", [] {}, true},
    {"root's own file", [] { WriteFile(kRunnerLog, "old\n"); }, true},
    {"another user's file",
     [] {
         WriteFile(kRunnerLog, "old\n");
         ASSERT_EQ(chown(kRunnerLog, 65534, 65534), 0);
     },
     false},
    {"root's file others may write",
     [] {
         WriteFile(kRunnerLog, "old\n");
         ASSERT_EQ(chmod(kRunnerLog, 0666), 0);
     },
     false},
    {"a second name of root's file", [] { ASSERT_EQ(link(kKeyFile, kRunnerLog), 0); }, false},
    {"a link to root's file", [] { ASSERT_EQ(symlink(kKeyFile, kRunnerLog), 0); }, false},
    {"a FIFO", [] { ASSERT_EQ(mkfifo(kRunnerLog, 0666), 0); }, false},
    {"a folder", [] { ASSERT_EQ(mkdir(kRunnerLog, 0777), 0); }, false},
};

void ClearRunnerLog()
{
    for (const char *path : {kRunnerLog, kRunnerAside}) {
        if (rmdir(path) != 0) {
            unlink(path);
        }
    }
}

TEST(OwnedOrNew, WhatSomeoneElseLeftIsPutAsideAndAFreshFileWritten)
{
    WriteFile(kKeyFile, "another share's key\n");
    ASSERT_EQ(chmod(kKeyFile, 0600), 0);
    for (int flags : {O_WRONLY | O_TRUNC, O_WRONLY | O_APPEND}) {
        for (const RunnerPlant &p : kRunnerPlants) {
            SCOPED_TRACE(std::string(p.what) + ((flags & O_APPEND) != 0 ? ", appending" : ""));
            ClearRunnerLog();
            p.plant();
            bool existed = access(kRunnerLog, F_OK) == 0 || errno != ENOENT;
            int fd = kest::core::OpenOwnedOrNew(kRunnerLog, flags, 0644);
            ASSERT_GE(fd, 0) << strerror(errno);
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            ASSERT_EQ(write(fd, "new\n", 4), 4);
            close(fd);

            struct stat st = {};
            ASSERT_EQ(lstat(kRunnerLog, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            bool kept = p.ours && existed && (flags & O_APPEND) != 0;
            EXPECT_EQ(ReadFile(kRunnerLog), kept ? "old\nnew\n" : "new\n");
            EXPECT_EQ(ReadFile(kKeyFile), "another share's key\n");
            struct stat aside = {};
            EXPECT_EQ(lstat(kRunnerAside, &aside) == 0, !p.ours);
        }
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/.runner.log] is not root's own file (owner 65534, 1 names, "
        "mode 0644): put aside as [/tmp/.runner.log.untrusted.0]"));
    ClearRunnerLog();
}

TEST(OwnedOrNew, TakenAsideNamesAreNeverOverwritten)
{
    WriteFile(kRunnerAside, "an earlier one\n");
    WriteFile(kRunnerLog, "theirs\n");
    ASSERT_EQ(chown(kRunnerLog, 65534, 65534), 0);
    EXPECT_EQ(kest::core::TrustOrPutAside(kRunnerLog), kest::core::Trust::kPutAside);
    EXPECT_EQ(ReadFile(kRunnerAside), "an earlier one\n");
    EXPECT_EQ(ReadFile(std::string(kRunnerLog) + ".untrusted.1"), "theirs\n");
    EXPECT_EQ(kest::core::TrustOrPutAside(kRunnerLog), kest::core::Trust::kMissing);
    WriteFile(kRunnerLog, "mine\n");
    EXPECT_EQ(kest::core::TrustOrPutAside(kRunnerLog), kest::core::Trust::kTrusted);
}

}  // namespace
