// The dynamic-DNS daemon, the FTP server's switch and the PPPoE connection.

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_service_action.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_ps.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::NamedProcess;
using kest::test::ReadFile;
using kest::test::StandInCallsDuring;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Names = std::vector<std::string>;
using Signals = std::vector<std::string>;

namespace {

constexpr const char *kSettings = "/etc/kestinfo.conf";
constexpr const char *kPppoeConf = "/etc/ppp/pppoe.conf";
constexpr const char *kSecrets = "/etc/ppp/pap-secrets";

// A missing key comes back as "(absent)", which the state cases at the end rely on to tell no key
// from a written "no".
std::string Setting(const char *key)
{
    return kest::test::SettingValue(kSettings, key);
}

// Zeroes the record and then copies each string with snprintf, which cuts an over-long value and
// ends it with a null. A field without a terminator therefore has to be filled by hand.
KEST_PPPOE_CONF Account(const char *eth, const char *user, const char *password)
{
    KEST_PPPOE_CONF conf = {};
    snprintf(conf.eth, sizeof conf.eth, "%s", eth);
    snprintf(conf.user, sizeof conf.user, "%s", user);
    snprintf(conf.password, sizeof conf.password, "%s", password);
    return conf;
}

class Services : public testing::Test {
protected:
    void SetUp() override
    {
        WriteSettings(kSettings, {{"hostname", "kest"}});
        kest::test::InstallStandInPs();
        kest::test::InstallStandIn("/usr/sbin/adsl-stop", "exit 0");
        kest::sandbox::MakeDirs("/etc/ppp");
    }
};

}  // namespace

TEST_F(Services, DdnsStartsByARestartAndReloadsOnlyWhileItRuns)
{
    kest::test::InstallRcScript("S09DDNS.sh");
    // With no ddnsd process there is nothing to stop (1) or reload (4): both return 0 and the rc
    // script is not run.
    for (int action : {1, 4}) {
        Names programs = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceDDNSDaemonAction(action), 0) << action; });
        EXPECT_EQ(programs, Names{}) << "ddnsd does not run";
    }
    // Actions 2 and 3 both end in the script's "restart", even when no daemon runs yet.
    for (int action : {2, 3}) {
        Names programs = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceDDNSDaemonAction(action), 1) << action; });
        EXPECT_EQ(programs, Names{"/usr/kest/etc/rc.d/S09DDNS.sh restart"});
    }
    // The values just outside 1 to 4 return 1 as a success does, so only the empty list of
    // programs shows that they did nothing.
    for (int action : {0, 5}) {
        Names programs = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceDDNSDaemonAction(action), 1) << action; });
        EXPECT_EQ(programs, Names{});
    }

    // Both processes live to the end of the test, so from here on each call sees a running ddnsd.
    NamedProcess ddnsd("/usr/kest/sbin/ddnsd", {}, "/var/run/ddnsd.pid");
    NamedProcess heartbeatd("/usr/kest/sbin/heartbeatd", {}, "/var/run/heartbeatd.pid");
    EXPECT_EQ(KESTServiceDDNSDaemonAction(4), 1);
    EXPECT_EQ(ddnsd.TakeSignals(), Signals{"HUP"});
    EXPECT_EQ(heartbeatd.TakeSignals(), Signals{"HUP"});
    // The heartbeat daemon is not the dynamic-DNS daemon's to fail on.
    ASSERT_EQ(unlink("/var/run/heartbeatd.pid"), 0);
    EXPECT_EQ(KESTServiceDDNSDaemonAction(4), 1);
    // Exactly one HUP, not two: the signal from the first reload was already handed over by the
    // earlier TakeSignals.
    EXPECT_EQ(ddnsd.TakeSignals(), Signals{"HUP"});
    // Without its own pid file the reload fails with -1, although the ddnsd process is still
    // there.
    ASSERT_EQ(unlink("/var/run/ddnsd.pid"), 0);
    EXPECT_EQ(KESTServiceDDNSDaemonAction(4), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "KESTServiceDDNSDaemonAction(%d) : Failed to do action 4 on DDNS daemon, return value=-1"));

    // The pid file is gone but the process remains, and that is enough for the stop to run the
    // script and return 1 instead of the 0 seen at the start.
    Names programs = StandInCallsDuring([] { EXPECT_EQ(KESTServiceDDNSDaemonAction(1), 1); });
    EXPECT_EQ(programs, Names{"/usr/kest/etc/rc.d/S09DDNS.sh stop"});
    // Replaces the script with one that exits with 3. The caller gets -1, and the 3 shows up only
    // in the log line.
    kest::test::InstallRcScript("S09DDNS.sh", 3);
    EXPECT_EQ(KESTServiceDDNSDaemonAction(2), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "KESTServiceDDNSDaemonAction(%d) : Failed to do action 2 on DDNS daemon, return value=3"));
}

TEST_F(Services, FtpSwitchWritesTheSettingAndRunsTheScript)
{
    kest::test::InstallRcScript("S99ftpd.sh");
    EXPECT_EQ(KESTServiceFTP(1), 0);
    EXPECT_EQ(Setting("runftpd"), "yes");
    EXPECT_EQ(KESTServiceFTPIsEnabled(), 1);
    EXPECT_EQ(KESTServiceFTP(0), 0);
    EXPECT_EQ(Setting("runftpd"), "no");
    EXPECT_EQ(KESTServiceFTPIsEnabled(), 0);
    // Clears the error code so that the one read after the refused call can only come from that
    // call.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceFTP(2), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(Setting("runftpd"), "no");
    // Checked after the refused value 2 as well, so two entries mean that the refused call started
    // no script.
    EXPECT_EQ(kest::test::RcScriptRuns(), (Names{"S99ftpd.sh start", "S99ftpd.sh stop"}));

    // The comparison ignores case but takes the whole value: "YES" enables, while a longer value
    // that merely begins with "yes" does not.
    const struct {
        const char *value;
        int enabled;
    } values[] = {{"YES", 1}, {"Yes", 1}, {"yes-and-more-than-19", 0}};
    for (const auto &v : values) {
        WriteSettings(kSettings, {{"runftpd", v.value}});
        EXPECT_EQ(KESTServiceFTPIsEnabled(), v.enabled) << v.value;
    }
}

TEST_F(Services, FtpRunsWhenEnabledAndAnFtpdProcessIsThere)
{
    // Processes whose names hold "ftpd" inside another name.
    NamedProcess sftpd("/usr/sbin/sftpd", {"sftpd: alice@internal-sftp"});
    NamedProcess script("/usr/kest/etc/rc.d/S99ftpd.sh");
    WriteSettings(kSettings, {{"runftpd", "yes"}});
    // The setting says yes, so the 0 must come from the process check: neither "sftpd" nor
    // "S99ftpd.sh" may count as ftpd.
    EXPECT_EQ(KESTServiceFTPIsRunning(), 0);
    {
        NamedProcess ftpd("/usr/bin/ftpd", {"ftpd", "-D"});
        EXPECT_EQ(KESTServiceFTPIsRunning(), 1);
        // The ftpd process is still alive here, so the 0 shows that the setting alone can turn the
        // answer. The process ends with this block.
        WriteSettings(kSettings, {{"runftpd", "no"}});
        EXPECT_EQ(KESTServiceFTPIsRunning(), 0);
    }
    WriteSettings(kSettings, {{"runftpd", "yes"}});
    NamedProcess ftpd("/usr/bin/ftpd");
    EXPECT_EQ(KESTServiceFTPIsRunning(), 1);
}

TEST_F(Services, PppoeAccountRoundTripsThroughBothFiles)
{
    // pap-secrets holds each field as one pppd word: in double quotes, a
    // backslash before every backslash, quote and "#".
    const struct {
        const char *user, *password;
        const char *userLine;     // as pppoe.conf writes it
        const char *secretsLine;  // as pap-secrets holds it
    } accounts[] = {
        {"a#b", "s3cret", "a\\#b", "\"a\\#b\"\t*\t\"s3cret\"\n"},
        {"isp#1#2", "pass word", "isp\\#1\\#2", "\"isp\\#1\\#2\"\t*\t\"pass word\"\n"},
        {"star*user@isp", "x*y", "star*user@isp", "\"star*user@isp\"\t*\t\"x*y\"\n"},
        {"a * b", " p\"q\" \\r#s ", "a * b", "\"a * b\"\t*\t\" p\\\"q\\\" \\\\r\\#s \"\n"},
        {"dom\\user", "'single'", "dom\\user", "\"dom\\\\user\"\t*\t\"'single'\"\n"},
        {"x", "", "x", "\"x\"\t*\t\"\"\n"},
        {"at", "a@b", "at", "\"at\"\t*\t\"a@b\"\n"},
    };
    for (const auto &a : accounts) {
        SCOPED_TRACE(a.user);
        // The dot in "eth0.7" must pass the interface name check that turns down a space or a
        // semicolon.
        KEST_PPPOE_CONF conf = Account("eth0.7", a.user, a.password);
        ASSERT_EQ(KESTServicePPPoEConfSet(&conf), 0);
        EXPECT_EQ(ReadFile(kPppoeConf), std::string("ETH=eth0.7\nUSER=") + a.userLine + "\n");
        EXPECT_EQ(ReadFile(kSecrets), a.secretsLine);
        struct stat st = {};
        ASSERT_EQ(stat(kSecrets, &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        KEST_PPPOE_CONF back;
        // Fills the record with non-null bytes, so the strings below match only if the call writes
        // its own terminators. The empty password and the user "x" would otherwise read on into
        // the filling.
        memset(&back, 'x', sizeof back);
        ASSERT_EQ(KESTServicePPPoEConfGet(&back), 0);
        EXPECT_STREQ(back.eth, "eth0.7");
        EXPECT_STREQ(back.user, a.user);
        EXPECT_STREQ(back.password, a.password);
    }
    EXPECT_FALSE(Exists("/etc/ppp/pap-secrets.tmp"));
}

TEST_F(Services, PapSecretsAreWrittenAfreshWhereNoOneElseCanRead)
{
    // A world-readable file and a link left where the new secrets are made.
    WriteFile("/tmp/elsewhere", "untouched\n", 0644);
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a readable file");
        // Clears what an earlier pass may have left, since symlink fails when the path exists. The
        // result is ignored because there may be nothing to remove.
        unlink("/etc/ppp/pap-secrets.tmp");
        if (link) {
            ASSERT_EQ(symlink("/tmp/elsewhere", "/etc/ppp/pap-secrets.tmp"), 0);
        } else {
            WriteFile("/etc/ppp/pap-secrets.tmp", "old\t*\tleft\n", 0644);
        }
        KEST_PPPOE_CONF conf = Account("eth0", "alice", "s3cret");
        ASSERT_EQ(KESTServicePPPoEConfSet(&conf), 0);
        EXPECT_EQ(ReadFile(kSecrets), "\"alice\"\t*\t\"s3cret\"\n");
        struct stat st = {};
        // lstat looks at the path itself. stat would follow a link and report its target as a
        // regular file.
        ASSERT_EQ(lstat(kSecrets, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The planted file had mode 0644, so 0600 shows that its mode was not carried over.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Writing through the planted link would have replaced this text.
        EXPECT_EQ(ReadFile("/tmp/elsewhere"), "untouched\n");
    }
}

TEST_F(Services, AccountsThatWouldBreakTheFilesAreRefused)
{
    KEST_PPPOE_CONF unterminated = Account("eth0", "alice", "s3cret");
    // Fills the whole array and leaves no terminator, which Account cannot produce. This is also
    // why the trace below measures eth with strnlen.
    memset(unterminated.eth, 'e', sizeof unterminated.eth);
    // Tabs and line ends are refused in user and password, and a space, semicolon or newline in
    // the interface name. A password that begins with "@" is refused because pppd would take the
    // rest as the name of a file holding the secret; "a@b", with the sign further in, is accepted
    // in the round trip.
    const KEST_PPPOE_CONF refused[] = {
        Account("eth0", "ali\tce", "s3cret"),     Account("eth0", "alice\nbob", "s3cret"),
        Account("eth0", "alice\r", "s3cret"),     Account("eth0", "alice", "s3\tcret"),
        Account("eth0", "alice", "s3cret\n*"),    Account("eth0;reboot", "alice", "s3cret"),
        Account("eth 0", "alice", "s3cret"),      Account("eth0\n", "alice", "s3cret"),
        Account("eth0", "alice", "@/etc/shadow"), unterminated,
    };
    for (const KEST_PPPOE_CONF &conf : refused) {
        SCOPED_TRACE(std::string(conf.eth, strnlen(conf.eth, sizeof conf.eth)) + "/" + conf.user +
                     "/" + conf.password);
        // Reset on every pass, or the code left by the previous refusal would satisfy the check.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServicePPPoEConfSet(&conf), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(KESTServicePPPoEConfSet(nullptr), -1);
    // Neither file may exist after all the refusals, so the checks have to come before the first
    // write.
    EXPECT_FALSE(Exists(kPppoeConf));
    EXPECT_FALSE(Exists(kSecrets));
}

TEST_F(Services, PppoeAccountReadsOnlyWhatIsThere)
{
    KEST_PPPOE_CONF conf;
    // An empty USER is a success with an empty user, and this test has not written pap-secrets at
    // this point.
    WriteFile(kPppoeConf, "ETH=eth1\nUSER=\n");
    ASSERT_EQ(KESTServicePPPoEConfGet(&conf), 0);
    EXPECT_STREQ(conf.eth, "eth1");
    EXPECT_STREQ(conf.user, "");

    // Comments and other accounts are passed over; no account of the user
    // leaves it empty.
    WriteFile(kPppoeConf, "ETH=eth1\nUSER=bob\n");
    // The user name is dropped too: pppoe.conf says bob, but with no secrets line for bob both
    // fields come back empty and the call still returns 0.
    WriteFile(kSecrets, "# bob * commented\nalice\t*\tnot-bob\n");
    ASSERT_EQ(KESTServicePPPoEConfGet(&conf), 0);
    EXPECT_STREQ(conf.user, "");
    EXPECT_STREQ(conf.password, "");
    // Unquoted words are read as well, with spaces in place of tabs: "  bob *  pw  " gives the
    // password "pw" without the blanks around it.
    WriteFile(kSecrets, "# bob * commented\nalice\t*\tnot-bob\n  bob *  pw  \n");
    ASSERT_EQ(KESTServicePPPoEConfGet(&conf), 0);
    EXPECT_STREQ(conf.user, "bob");
    EXPECT_STREQ(conf.password, "pw");

    // A secrets file that cannot be opened is a failure, unlike one that merely lacks the user.
    ASSERT_EQ(unlink(kSecrets), 0);
    EXPECT_EQ(KESTServicePPPoEConfGet(&conf), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTServicePPPoEConfGet (%d) Failed to open /etc/ppp/pap-secrets"));
    // pap-secrets is still missing here, so the log line is what shows that the absent ETH key
    // caused this failure.
    WriteFile(kPppoeConf, "USER=bob\n");
    EXPECT_EQ(KESTServicePPPoEConfGet(&conf), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "service_pppoe_conf_get.cpp:%d Failed to get PPPoE ETH setting.[0x2000 file_get_key_value.cpp:%d]"));
    EXPECT_EQ(KESTServicePPPoEConfGet(nullptr), -1);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "KESTServicePPPoEConfGet (%d) bad parameter PPPoEConf"));
}

TEST_F(Services, PppoeSwitchStartsTheLinkAndLeavesItDisabledWhenItDoesNotStart)
{
    // Status 19 is passed on to the caller as it is, while the other failing status, 3, becomes
    // -1. Both leave the setting at "no".
    const struct {
        int startStatus;
        int result;
        const char *enabled;
    } starts[] = {{0, 0, "yes"}, {19, 19, "no"}, {3, -1, "no"}};
    for (const auto &s : starts) {
        SCOPED_TRACE(s.startStatus);
        kest::test::InstallStandIn("/usr/sbin/adsl-start", "exit " + std::to_string(s.startStatus));
        Names programs = StandInCallsDuring([&] { EXPECT_EQ(KESTServicePPPoE(1), s.result); });
        EXPECT_EQ(programs, Names{"/usr/sbin/adsl-start "});
        // The setting is not reset between passes. The first leaves "yes", so the "no" after
        // status 19 must have been written by the failed start.
        EXPECT_EQ(Setting("pppoe_enable"), s.enabled);
    }
    Names programs = StandInCallsDuring([] { EXPECT_EQ(KESTServicePPPoE(0), 0); });
    EXPECT_EQ(programs, Names{"/usr/sbin/adsl-stop "});
    EXPECT_EQ(Setting("pppoe_enable"), "no");

    // Puts "yes" back after the switch-off, so that an unwanted write of "no" by the refused value
    // would show.
    WriteSettings(kSettings, {{"pppoe_enable", "yes"}});
    QLIBCErrSetCode(0);
    programs = StandInCallsDuring([] { EXPECT_EQ(KESTServicePPPoE(2), -1); });
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(programs, Names{});
    EXPECT_EQ(Setting("pppoe_enable"), "yes");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "service_pppoe.cpp:%d Invaild Argument ((op == 1 || op == 0))=[2]\n"));
}

TEST_F(Services, PppoeStateFollowsTheLinkAndRepairsTheSetting)
{
    // The state is 1 only with both a "yes" in any case and a connection. Repair turns "yes"
    // without a connection into "no", but adds no missing key and leaves "YES" as spelled. A
    // connection under "no" is stopped even with repair 0, whereas one with no key at all is left
    // alone.
    const struct {
        const char *enabled;  // null: no key
        bool connected;
        int repair;
        int state;
        const char *enabledAfter;
        bool stopped;
    } cases[] = {
        {nullptr, true, 1, 0, "(absent)", false}, {"yes", true, 0, 1, "yes", false},
        {"YES", true, 1, 1, "YES", false},        {"yes", false, 0, 0, "yes", false},
        {"yes", false, 1, 0, "no", false},        {"no", true, 0, 0, "no", true},
        {"no", false, 1, 0, "no", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.enabled ? c.enabled : "(absent)") << " connected "
                                        << c.connected << " repair " << c.repair);
        WriteSettings(kSettings,
                      c.enabled ? std::vector<std::pair<std::string, std::string>>{{"pppoe_enable",
                                                                                    c.enabled}}
                                : std::vector<std::pair<std::string, std::string>>{});
        // Declared outside the if so that the process lives through the call below and ends with
        // this pass, leaving the next case to start without a connection.
        std::unique_ptr<NamedProcess> link;
        if (c.connected) {
            link = std::make_unique<NamedProcess>("/usr/sbin/adsl-connect");
        }
        Names programs =
            StandInCallsDuring([&] { EXPECT_EQ(KESTServicePPPoEStateGet(c.repair), c.state); });
        EXPECT_EQ(Setting("pppoe_enable"), c.enabledAfter);
        EXPECT_EQ(programs, c.stopped ? Names{"/usr/sbin/adsl-stop "} : Names{});
    }
}
