// The system settings file (its writer, its lock and the copies published in
// /tmp) and the model defaults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/standin_get_key_value.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;
using kest::test::WriteSettings;

namespace {

// Both names are absolute, so each test rewrites these files in whatever root file system it runs
// in, and lays down its own content first instead of relying on what an earlier test left.
constexpr const char *kSettings = "/etc/kestinfo.conf";
constexpr const char *kDefaults = "/etc.defaults/kestinfo.conf";

// Probes the lock by trying to take it through a new open file description. flock conflicts
// between descriptions even inside one process, so a lock this process forgot to release shows up
// as busy. LOCK_NB turns waiting into an immediate failure, and closing the descriptor gives back
// the lock if the probe got it. A missing lock file also counts as not free.
bool SettingsLockFree()
{
    int fd = open("/tmp/lock/lock_kestinfo", O_RDONLY | O_CLOEXEC);
    bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return free;
}

}  // namespace

TEST(SystemSettings, SetKeyValueWritesAQuotedPairUnderTheLock)
{
    // The key to replace sits between two others, so the expected text shows that foo keeps its
    // place, its neighbours keep their content and an unknown key is appended at the end.
    WriteSettings(kSettings, {{"a", "1"}, {"foo", "old"}, {"b", "2"}});
    ASSERT_EQ(QLIBCINFOSetKeyValue("foo", "bar"), 0);
    ASSERT_EQ(QLIBCINFOSetKeyValue("new", "with \"quotes\""), 0);
    // Inner quotes are written as they are, without escaping: the value with "quotes" ends in two
    // quote characters, its own and the closing one.
    EXPECT_EQ(ReadFile(kSettings), "a=\"1\"\nfoo=\"bar\"\nb=\"2\"\nnew=\"with \"quotes\"\"\n");
    EXPECT_TRUE(SettingsLockFree());

    EXPECT_EQ(QLIBCINFOSetKeyValue("foo", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The file holds one pair a line, so a value with a newline would spill into a second line. It
    // is refused as a bad parameter, like a null value.
    EXPECT_EQ(QLIBCINFOSetKeyValue("foo", "two\nlines"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(SettingsLockFree()) << "a failed set keeps the lock";
}

// A child process holds the lock for the whole call, so the writer has to run out its wait, report
// the lock failure and leave the old value in the file.
TEST(SystemSettings, SetKeyValueWaitsForTheLockAndGivesUp)
{
    WriteSettings(kSettings, {{"foo", "old"}});
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        // Opened after the fork, so the lock belongs to the child's own description and the
        // parent's attempt conflicts with it. There is no O_CREAT: the lock file has to exist by
        // now.
        int fd = open("/tmp/lock/lock_kestinfo", O_RDONLY);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    // The byte arrives only after the child's flock call has returned. Without this handshake the
    // parent could reach the lock first and the set would succeed.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kest::test::TestPauses pauses;
    EXPECT_EQ(QLIBCINFOSetKeyValue("foo", "bar"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    EXPECT_EQ(pauses.Microseconds(), 5000000u) << "the lock is waited for five seconds";
    EXPECT_EQ(ReadFile(kSettings), "foo=\"old\"\n");
    // The child sleeps in pause() and would keep the lock for later tests. Its death closes the
    // descriptor, which releases the lock, and waitpid reaps it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST(SystemSettings, KeyValuePublishedInTmp)
{
    WriteSettings(kSettings, {{"hostname", "kest-nas"}, {"empty", ""}});
    ASSERT_EQ(QLIBCINFOCopyKeyValToTmp("hostname"), 0);
    EXPECT_EQ(ReadFile("/tmp/hostname"), "kest-nas");
    // The value goes through a ".tmp" name beside the final one, and nothing may remain under that
    // name after a successful copy.
    EXPECT_FALSE(Exists("/tmp/hostname.tmp"));
    char buf[64];
    ASSERT_EQ(QLIBCINFOGetKeyValFromTmp("hostname", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "kest-nas");
    // A key that is present with an empty value still succeeds and leaves an empty file, unlike
    // the absent key below, which fails and creates none.
    ASSERT_EQ(QLIBCINFOCopyKeyValToTmp("empty"), 0);
    EXPECT_EQ(ReadFile("/tmp/empty"), "");

    // Reading keeps the first line's newline, and only that line.
    WriteFile("/tmp/manual", "one\ntwo\n");
    ASSERT_EQ(QLIBCINFOGetKeyValFromTmp("manual", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "one\n");

    EXPECT_EQ(QLIBCINFOCopyKeyValToTmp("absent"), -1);
    EXPECT_FALSE(Exists("/tmp/absent"));
    EXPECT_EQ(QLIBCINFOGetKeyValFromTmp("absent", buf, sizeof buf), -1);
    EXPECT_EQ(QLIBCINFOGetKeyValFromTmp("hostname", buf, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(SystemSettings, PublishedKeysStayInTmp)
{
    // A key is a file name in /tmp: none may lead out of it, be cut to
    // another name, or write through someone else's file. "/tmp/" and the
    // key fill the 64 bytes of the path at 58 bytes.
    const std::string longKey(59, 'k');
    // 5 bytes of "/tmp/", 58 of key and the closing NUL make exactly 64, so this key is the
    // longest that fits; with 59 the path would need 65.
    const std::string longest(58, 'k');
    WriteSettings(kSettings, {{"../etc/evil", "x"}, {longKey, "y"}, {longest, "w"}, {"safe", "z"}});
    WriteFile("/etc/evil", "untouched");
    char buf[64];
    for (const std::string &key : {std::string("../etc/evil"), longKey, std::string()}) {
        SCOPED_TRACE(key);
        size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        EXPECT_EQ(QLIBCINFOCopyKeyValToTmp(key.c_str()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(QLIBCINFOGetKeyValFromTmp(key.c_str(), buf, sizeof buf), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        // Each pass makes two refused calls, one copy and one read, hence two more error lines
        // than were counted before them.
        EXPECT_EQ(kest::test::SyslogTexts(LOG_ERR).size(), logged + 2) << "a log line a call";
    }
    EXPECT_EQ(ReadFile("/etc/evil"), "untouched");
    // The first 58 bytes of the long key are the name a cut path would have produced. This check
    // has to come before the next copy, which publishes the 58-byte key under that very name.
    EXPECT_FALSE(Exists("/tmp/" + longKey.substr(0, 58)));
    ASSERT_EQ(QLIBCINFOCopyKeyValToTmp(longest.c_str()), 0);
    EXPECT_EQ(ReadFile("/tmp/" + longest), "w");

    WriteFile("/tmp/victim", "precious");
    // A link waits at the temporary name that publishing "safe" would use. Opening it for writing
    // in the ordinary way would follow the link and overwrite the victim.
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/safe.tmp"), 0);
    ASSERT_EQ(QLIBCINFOCopyKeyValToTmp("safe"), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "precious");
    EXPECT_EQ(ReadFile("/tmp/safe"), "z");

    // A link there is never read through: the value comes from the settings.
    ASSERT_EQ(unlink("/tmp/safe"), 0);
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/safe"), 0);
    ASSERT_EQ(QLIBCINFOGetKeyValFromTmp("safe", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "z");
    EXPECT_EQ(ReadFile("/tmp/victim"), "precious");
}

// Runs the same read and publish against each planted entry. A plant marked readable is returned
// as it stands, any other entry is replaced by the value from the settings, and after each publish
// the file must be root's own with no leftovers beside it.
TEST(SystemSettings, APublishedFileRootDidNotLeaveIsReadAtItsSourceAndPublishedAgain)
{
    WriteSettings(kSettings, {{"hostname", "kest-nas"}});
    kest::test::LayRootCanary();
    for (const kest::test::Plant &plant : kest::test::Plants()) {
        SCOPED_TRACE(plant.what);
        kest::test::ClearName("/tmp/hostname");
        plant.lay("/tmp/hostname");
        struct stat st;
        // lstat looks at the name itself, so a link counts as laid even when it points nowhere. A
        // plant that leaves no entry reaches neither branch below and is only checked through the
        // publish.
        const bool laid = lstat("/tmp/hostname", &st) == 0;
        // The content is taken before the call under test, so the comparison is with what stood
        // there and not with something the call put in its place.
        const std::string text = plant.readable ? ReadFile("/tmp/hostname") : "";
        kest::test::HangGuard guard(plant.what);
        char buf[64] = "";
        int read = QLIBCINFOGetKeyValFromTmp("hostname", buf, sizeof buf);
        if (plant.readable) {
            // Root's own file, whoever else has a name for it, is the value.
            EXPECT_EQ(read, 0);
            // The buffer holds 64 bytes with the NUL, so at most the first 63 characters of the
            // file can come back.
            EXPECT_EQ(buf, text.substr(0, sizeof buf - 1));
        } else if (laid) {
            EXPECT_EQ(read, 0);
            EXPECT_STREQ(buf, "kest-nas");
            EXPECT_TRUE(kest::test::RootsOwnFileAt("/tmp/hostname")) << "published again";
            EXPECT_EQ(ReadFile("/tmp/hostname"), "kest-nas");
            // A short buffer gets what a read of the file would give it.
            char shortBuf[5] = "";
            // Five bytes leave room for four characters and the NUL: "kest-nas" comes back as
            // "kest", and the call still reports success.
            ASSERT_EQ(QLIBCINFOGetKeyValFromTmp("hostname", shortBuf, sizeof shortBuf), 0);
            EXPECT_STREQ(shortBuf, "kest");
        }
        // Publishing takes the name from whatever stands there, and never
        // writes through it.
        ASSERT_EQ(QLIBCINFOCopyKeyValToTmp("hostname"), 0);
        EXPECT_TRUE(kest::test::RootsOwnFileAt("/tmp/hostname"));
        EXPECT_EQ(ReadFile("/tmp/hostname"), "kest-nas");
        EXPECT_TRUE(kest::test::RootCanaryIntact());
        EXPECT_EQ(kest::test::RootLeftovers("/tmp/hostname"), std::vector<std::string>{});
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/hostname] is not root's own file (owner 1025, mode "
        "0644): put aside as [/tmp/hostname.%s]"));

    // Without the setting there is nothing to read, as without the file; what
    // someone else laid there is left as it was.
    WriteSettings(kSettings, {});
    kest::test::ClearName("/tmp/hostname");
    WriteFile("/tmp/hostname", "evil-nas");
    // With another owner the file is not accepted as a published value, and the empty settings
    // offer no replacement. The read therefore fails, the buffer stays empty and the file keeps
    // its text.
    ASSERT_EQ(chown("/tmp/hostname", 65534, 65534), 0);
    char buf[64] = "";
    EXPECT_EQ(QLIBCINFOGetKeyValFromTmp("hostname", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ReadFile("/tmp/hostname"), "evil-nas");
}

TEST(ModelDefaults, MaxDisks)
{
    WriteSettings(kDefaults, {{"maxdisks", "12"}});
    EXPECT_EQ(QLIBCConfMaxDisksGet(), 12);
    WriteSettings(kDefaults, {{"other", "1"}});
    // A missing key gives 0 and not -1, so a caller can tell it from a real count only through the
    // error line searched for below.
    EXPECT_EQ(QLIBCConfMaxDisksGet(), 0);
    bool logged = false;
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        logged = logged || text.find(
                               " Failed to QLIBCFileGetKeyValue(/etc.defaults/kestinfo.conf,"
                               "maxdisks)") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(ModelDefaults, IsSupported)
{
    // Covers the comparison from several sides: letter case and surrounding quotes do not matter,
    // but the whole value has to be yes. "yes!" fails although it begins with it, and so do "true"
    // and an empty value.
    WriteFile(kDefaults,
              "support_a=yes\nsupport_b=YES\nsupport_c=\"yes\"\nsupport_d=yes!\n"
              "support_e=true\nsupport_f=no\nsupport_g=\n");
    struct Case {
        const char *key;
        int supported;
    } cases[] = {
        {"support_a", 1}, {"support_b", 1}, {"support_c", 1}, {"support_d", 0},
        {"support_e", 0}, {"support_f", 0}, {"support_g", 0}, {"support_missing", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QLIBCConfIsSupported(c.key), c.supported) << c.key;
    }
    EXPECT_EQ(QLIBCConfIsSupported(nullptr), 0);
}

// The first answer for each key is kept for the life of the process. This test therefore needs a
// process in which neither function has been called before, with the replacement command installed
// ahead of the first call.
TEST(ModelDefaults, RaidSupportIsAskedOncePerProcess)
{
    kest::test::InstallGetKeyValueStandIn();
    WriteSettings(kDefaults, {{"supportraid", "yes"}, {"supportraidgroup", "no"}});
    EXPECT_EQ(QLIBCConfSupportRaid(), 1);
    EXPECT_EQ(QLIBCConfSupportRaidGroup(), 0);
    // Both values are swapped, so a second lookup would turn 1 and 0 into 0 and 1. The unchanged
    // answers and the two recorded commands show that neither key was asked for again.
    WriteSettings(kDefaults, {{"supportraid", "no"}, {"supportraidgroup", "yes"}});
    EXPECT_EQ(QLIBCConfSupportRaid(), 1);
    EXPECT_EQ(QLIBCConfSupportRaidGroup(), 0);
    EXPECT_EQ(kest::test::StandInCalls(),
              (std::vector<std::string>{
                  "/bin/get_key_value /etc.defaults/kestinfo.conf supportraid",
                  "/bin/get_key_value /etc.defaults/kestinfo.conf supportraidgroup"}));
}
