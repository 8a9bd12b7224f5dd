// The FTP server's settings, the SFTP settings and actions, the chroot users,
// the passive ports and the network-backup service.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_ftp.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_ps.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

using kest::test::NamedProcess;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;
using Signals = std::vector<std::string>;

namespace {

constexpr const char *kSettings = "/etc/kestinfo.conf";

// Copies the entries into strings, so the result compares and prints as a vector and does not
// depend on the list staying allocated.
Names Items(const QLIBSZLIST *list)
{
    Names items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.emplace_back(QLIBCSzListItem(list, i));
    }
    return items;
}

}  // namespace

TEST(FtpConfig, SettingsFillTheRecord)
{
    // The spellings of yes are mixed on purpose, since these switches ignore case. Neither of the
    // two keys that choose the secure mode is set, so the mode expected below comes from runftpd
    // alone.
    WriteSettings(kSettings, {{"ftpport", "2121"},
                              {"ftpanonymousroot", "/volume1/pub"},
                              {"ftp_trans_ext_ip", "YES"},
                              {"ftpflowcontrol", "no"},
                              {"ftpmaxuploadrate", "512"},
                              {"ftpmaxdownloadrate", "99999999999"},
                              {"ftpanonymouslogin", "yes"},
                              {"ftpanonymouschroot", "Yes"},
                              {"ftplowport", "55536"},
                              {"ftphighport", "55663"},
                              {"runftpd", "yes"},
                              {"ftpsupportutf8", "yes"},
                              {"ftpmaxconnperip", "8"},
                              {"ftpxferlog", "yes"},
                              {"ftp_enable_fxp", "1"},
                              {"ftpUserChroot", "yes"}});
    // Left uninitialised, so the values expected below have to come from the call.
    KEST_FTP_CONF config;
    ASSERT_EQ(KESTFTPConfigGet(&config), 0);
    EXPECT_STREQ(config.szPort, "2121");
    EXPECT_STREQ(config.szAnonymousRoot, "/volume1/pub");
    EXPECT_EQ(config.transExtIp, 1);
    EXPECT_EQ(config.flowControl, 0);
    EXPECT_EQ(config.maxUploadRate, 512);
    // 99999999999 doesn't fit in 32 bits; it has to come back as the largest signed value and not
    // wrap round to some other rate.
    EXPECT_EQ(config.maxDownloadRate, 2147483647) << "held within the field";
    EXPECT_EQ(config.anonymousLogin, 1);
    EXPECT_EQ(config.anonymousChroot, 1);
    EXPECT_EQ(config.lowPort, 55536);
    EXPECT_EQ(config.highPort, 55663);
    EXPECT_EQ(config.securityMode, KEST_FTP_SECURITY_BOTH);
    EXPECT_EQ(config.supportUtf8, 1);
    EXPECT_EQ(config.maxConnPerIp, 8);
    EXPECT_EQ(config.xferLog, 1);
    EXPECT_EQ(config.enableFxp, 0) << "only yes is yes";
    EXPECT_EQ(config.userChroot, 1);

    // The record still holds the values of the first read, so this also shows that defaults
    // overwrite old contents: the port goes from "2121" to "21" and lowPort from 55536 to 0.
    WriteSettings(kSettings, {});
    ASSERT_EQ(KESTFTPConfigGet(&config), 0);
    EXPECT_STREQ(config.szPort, "21");
    EXPECT_STREQ(config.szAnonymousRoot, "");
    EXPECT_EQ(config.lowPort, 0);
    EXPECT_EQ(config.securityMode, KEST_FTP_SECURITY_OFF);

    // A missing file is an error, whereas an empty one gives the defaults.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTFTPConfigGet(&config), -1);
    EXPECT_EQ(KESTFTPConfigGet(nullptr), -1);
}

TEST(FtpConfig, SecurityModeFollowsTheServerSwitchAndTheSecureKeys)
{
    // runftpd must be yes in any case, or the mode is off. Then ftpenablessl decides if it is
    // present: "onlysecure" wins over ftponlyssl=no, and an unknown word such as "tls" gives off
    // without falling back to the other key. Without ftpenablessl, ftponlyssl=yes gives the secure
    // mode, and no or a missing key gives both.
    const struct {
        Pairs settings;
        int mode;
    } cases[] = {
        {{{"ftpenablessl", "Both"}, {"runftpd", "YES"}}, KEST_FTP_SECURITY_BOTH},
        {{{"ftpenablessl", "nosecure"}, {"runftpd", "yes"}}, KEST_FTP_SECURITY_PLAIN},
        {{{"ftpenablessl", "onlysecure"}, {"runftpd", "yes"}, {"ftponlyssl", "no"}},
         KEST_FTP_SECURITY_SECURE},
        {{{"ftpenablessl", "tls"}, {"runftpd", "yes"}}, KEST_FTP_SECURITY_OFF},
        {{{"ftpenablessl", "both"}}, KEST_FTP_SECURITY_OFF},
        {{{"ftpenablessl", "both"}, {"runftpd", "no"}}, KEST_FTP_SECURITY_OFF},
        {{{"runftpd", "yes"}, {"ftponlyssl", "yes"}}, KEST_FTP_SECURITY_SECURE},
        {{{"runftpd", "yes"}, {"ftponlyssl", "no"}}, KEST_FTP_SECURITY_BOTH},
        {{{"runftpd", "yes"}}, KEST_FTP_SECURITY_BOTH},
        {{{"ftponlyssl", "yes"}}, KEST_FTP_SECURITY_OFF},
    };
    for (const auto &c : cases) {
        WriteSettings(kSettings, c.settings);
        KEST_FTP_CONF config;
        ASSERT_EQ(KESTFTPConfigGet(&config), 0);
        EXPECT_EQ(config.securityMode, c.mode) << kest::test::ReadFile(kSettings);
    }
}

TEST(FtpConfig, SwitchesAndTheIdleTimeOut)
{
    // The whole word is compared, ignoring case, so "yesterday" is not taken for yes.
    const struct {
        const char *value;  // null: no key
        int enabled;
    } switches[] = {{nullptr, 0}, {"yes", 1}, {"YES", 1}, {"no", 0}, {"yesterday", 0}};
    for (const auto &s : switches) {
        SCOPED_TRACE(s.value ? s.value : "(absent)");
        Pairs settings;
        // One value goes to all three keys, so the three switches are held to the same rule.
        if (s.value) {
            settings = {{"ftp_enable_umask", s.value},
                        {"ftp_enable_ascii_mode", s.value},
                        {"ftp_enable_fips", s.value}};
        }
        WriteSettings(kSettings, settings);
        EXPECT_EQ(KESTFTPUmaskIsEnabled(), s.enabled);
        EXPECT_EQ(KESTFTPAsciiModeIsEnabled(), s.enabled);
        EXPECT_EQ(KESTFTPFipsIsEnabled(), s.enabled);
    }

    // The accepted range includes both its ends, 1 and 7200. Anything outside it, or text such as
    // "soon", falls back to 300 and logs an error, while a missing key gives 300 silently.
    const struct {
        const char *value;
        int seconds;
        bool logged;
    } timeouts[] = {
        {nullptr, 300, false}, {"600", 600, false}, {"1", 1, false},   {"7200", 7200, false},
        {"0", 300, true},      {"7201", 300, true}, {"-5", 300, true}, {"soon", 300, true},
    };
    const std::string outOfRange =
        "ftp_timeout_get.cpp:%d FTP timeout setting 300 is out of range, set it to default value to run ftpd.";
    for (const auto &t : timeouts) {
        SCOPED_TRACE(t.value ? t.value : "(absent)");
        WriteSettings(kSettings, t.value ? Pairs{{"ftptimeout", t.value}} : Pairs{});
        // Log entries pile up over the cases, so the count is taken just before the call and must
        // grow by exactly one or not at all.
        size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        EXPECT_EQ(KESTFTPTimeoutGet(), t.seconds);
        EXPECT_EQ(kest::test::SyslogTexts(LOG_ERR).size(), logged + (t.logged ? 1 : 0));
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, outOfRange));

    // Without the file the three calls differ: the FIPS switch reports an error, the umask switch
    // reads as off and the timeout keeps its default. Callers depend on which of these they get.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTFTPFipsIsEnabled(), -1);
    EXPECT_EQ(KESTFTPUmaskIsEnabled(), 0);
    EXPECT_EQ(KESTFTPTimeoutGet(), 300);
}

TEST(FtpChroot, UsersOfTheChrootFileAndDomainUsersWithUserHomes)
{
    // The last line has no line end: it keeps every character.
    WriteFile("/usr/kest/etc/ftpchroot.conf", "carol\n# bob\n\nDOM\\bob\nalice");
    // The setting decides whether a name with a domain part, here DOM\bob, is listed. Blank lines
    // and lines starting with # are dropped in both cases.
    for (const char *homes : {"yes", "no"}) {
        SCOPED_TRACE(homes);
        WriteSettings(kSettings, {{"enableduserhome", homes}});
        // The caller allocates the list, passes the address of its pointer and frees the list
        // afterwards.
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        int count = KESTFTPChrootUserEnum(&list);
        // The order is alphabetical ignoring case: a plain byte comparison would put "DOM\bob"
        // before "alice".
        Names expected = std::string(homes) == "yes" ? Names{"alice", "carol", "DOM\\bob"}
                                                     : Names{"alice", "carol"};
        EXPECT_EQ(count, static_cast<int>(expected.size()));
        EXPECT_EQ(Items(list), expected);
        EXPECT_EQ(list->sortMode, static_cast<uint32_t>(QLIB_SZLIST_UNSORTED))
            << "sorting is turned off again";
        QLIBCSzListFree(list);
    }

    // No chroot file means no chroot users, so the count is 0 and not an error.
    ASSERT_EQ(unlink("/usr/kest/etc/ftpchroot.conf"), 0);
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    EXPECT_EQ(KESTFTPChrootUserEnum(&list), 0);
    EXPECT_EQ(QLIBCSzListCount(list), 0);
    QLIBCSzListFree(list);
    // The call doesn't create a list by itself: a pointer to a null list is refused just like a
    // null pointer.
    PQLIBSZLIST none = nullptr;
    EXPECT_EQ(KESTFTPChrootUserEnum(&none), -1);
    EXPECT_EQ(KESTFTPChrootUserEnum(nullptr), -1);
}

TEST(SftpConfig, DerivedFromTheFtpSettings)
{
    WriteFile("/usr/kest/etc/ftpchroot.conf", "alice\n");
    // Port 0 is treated as not set, so it gives 22 just like a missing key.
    const struct {
        const char *port;  // null: no key
        int expected;
    } ports[] = {{nullptr, 22}, {"0", 22}, {"2222", 2222}};
    for (const auto &p : ports) {
        SCOPED_TRACE(p.port ? p.port : "(absent)");
        // The user chroot, the anonymous access and the transfer log come from the FTP keys; the
        // switch and the port have SFTP keys of their own.
        Pairs settings = {{"runsftp", "Yes"},           {"ftpUserChroot", "yes"},
                          {"ftpanonymouslogin", "yes"}, {"ftpanonymouschroot", "no"},
                          {"ftpxferlog", "yes"},        {"ftpanonymousroot", "/volume1/pub"}};
        if (p.port) {
            settings.push_back({"sftpPort", p.port});
        }
        WriteSettings(kSettings, settings);
        KEST_SFTP_CONF config;
        // The flags choose which parts are filled and can be combined. The root path and the user
        // list belong to the record and are released through KESTSFTPConfigFree.
        ASSERT_EQ(KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS | KEST_SFTP_CONF_CHROOT_USERS, &config),
                  0);
        EXPECT_EQ(config.enabled, 1);
        EXPECT_EQ(config.userChroot, 1);
        EXPECT_EQ(config.anonymousLogin, 1);
        EXPECT_EQ(config.anonymousChroot, 0);
        EXPECT_EQ(config.xferLog, 1);
        EXPECT_EQ(config.port, p.expected);
        EXPECT_STREQ(config.szAnonymousRoot, "/volume1/pub");
        EXPECT_EQ(Items(config.pChrootUsers), Names{"alice"});
        KESTSFTPConfigFree(&config);
        // Freeing also clears both pointers, so the record doesn't keep addresses of released
        // memory.
        EXPECT_EQ(config.szAnonymousRoot, nullptr);
        EXPECT_EQ(config.pChrootUsers, nullptr);
    }

    WriteSettings(kSettings, {});
    KEST_SFTP_CONF config;
    ASSERT_EQ(KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS, &config), 0);
    EXPECT_EQ(config.enabled, 0);
    EXPECT_EQ(config.szAnonymousRoot, nullptr) << "no anonymous root";
    EXPECT_EQ(config.pChrootUsers, nullptr) << "not asked for";
    KESTSFTPConfigFree(&config);

    // Settings can't be read without the file, but the chroot users come from a file of their own,
    // so asking for them alone still works.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS, &config), -1);
    EXPECT_EQ(config.szAnonymousRoot, nullptr);
    ASSERT_EQ(KESTSFTPConfigGet(KEST_SFTP_CONF_CHROOT_USERS, &config), 0)
        << "the list needs no settings";
    EXPECT_EQ(Items(config.pChrootUsers), Names{"alice"});
    KESTSFTPConfigFree(&config);
    EXPECT_EQ(KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS, nullptr), -1);
}

TEST(SftpServer, RunningIsItsServerProcessOnItsPort)
{
    kest::test::InstallStandInPs();
    // Processes whose command lines hold the server names inside other names.
    NamedProcess utils("/usr/kest/bin/kestsshdutils");
    // Both of these stay alive through all the cases, so the case without a server also proves
    // that a partial match of the name doesn't count as running.
    NamedProcess script("/usr/kest/etc/rc.d/S99sftpd.sh");
    // On port 22, the default, the server looked for is sshd; on another port it is sftpd. That is
    // why sshd running while the port is 2222 gives 0. The switch must be on as well.
    const struct {
        Pairs settings;
        const char *server;  // null: none runs
        int running;
    } cases[] = {
        {{{"runsftp", "yes"}}, "/usr/sbin/sshd", 1},
        {{{"runsftp", "yes"}}, nullptr, 0},
        {{{"runsftp", "yes"}, {"sftpPort", "2222"}}, "/usr/sbin/sftpd", 1},
        {{{"runsftp", "yes"}, {"sftpPort", "2222"}}, "/usr/sbin/sshd", 0},
        {{{"runsftp", "no"}}, "/usr/sbin/sshd", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server ? c.server : "(none)");
        WriteSettings(kSettings, c.settings);
        // Owned by the loop body, so the process ends with its case and can't be found by the next
        // one.
        std::unique_ptr<NamedProcess> server;
        if (c.server) {
            server = std::make_unique<NamedProcess>(c.server);
        }
        EXPECT_EQ(KESTSFTPIsRunning(), c.running);
    }
    // A missing settings file reads as not running and not as an error, unlike KESTSFTPConfigGet.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTSFTPIsRunning(), 0);
}

TEST(SftpServer, AReloadOnItsOwnPortSignalsOnlyTheSessionsOfTheSftpServer)
{
    kest::test::InstallStandIn("/usr/kest/bin/kestsshdutils", "exit 0");
    // The one process that should be signalled: it runs the sftpd program, and its command line
    // starts with "sftpd:" and names internal-sftp. Each of the three below misses part of that.
    // The listener lacks internal-sftp, sshd is another program, and the shell has the text in a
    // later argument and not at the start.
    NamedProcess session("/usr/sbin/sftpd", {"sftpd: alice@internal-sftp"});
    NamedProcess listener("/usr/sbin/sftpd", {"sftpd: /usr/sbin/sftpd -f /etc/sftpd.conf"});
    NamedProcess sshd("/usr/sbin/sshd", {"/usr/sbin/sshd", "internal-sftp"});
    NamedProcess shell("/usr/sbin/sftpd", {"-sh", "sftpd: internal-sftp"});

    WriteSettings(kSettings, {{"runsftp", "yes"}, {"sftpPort", "2222"}});
    Names programs = kest::test::StandInCallsDuring(
        [] { EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_RELOAD), 0); });
    // Taking the signals also empties the record, which is why the same session can be expected to
    // have none after the second reload.
    EXPECT_EQ(session.TakeSignals(), (Signals{"HUP"}));
    for (NamedProcess *other : {&listener, &sshd, &shell}) {
        EXPECT_EQ(other->TakeSignals(), Signals{}) << other->Pid();
    }
    EXPECT_EQ(programs, Names{});

    // On port 22 the SSH daemon serves SFTP and is told through its tool.
    WriteSettings(kSettings, {{"runsftp", "yes"}});
    programs = kest::test::StandInCallsDuring(
        [] { EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_RELOAD), 0); });
    EXPECT_EQ(session.TakeSignals(), Signals{});
    EXPECT_EQ(programs, Names{"/usr/kest/bin/kestsshdutils --hup sftpd"});

    // The reload needs the port to choose between the two ways, so without the settings it fails.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_RELOAD), -1);
}

TEST(SftpServer, StartStopAndRestartRunItsScript)
{
    // The script is set to exit with 1, yet the three actions below still return 0. A caller
    // learns that the script was run and not that it worked.
    kest::test::InstallRcScript("S99sftpd.sh", 1);
    EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_START), 0) << "the script's status is not checked";
    EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_STOP), 0);
    EXPECT_EQ(KESTSFTPServiceAction(KEST_SFTP_RESTART), 0);
    EXPECT_EQ(kest::test::RcScriptRuns(),
              (Names{"S99sftpd.sh start", "S99sftpd.sh stop", "S99sftpd.sh restart"}));
    EXPECT_EQ(KESTSFTPServiceAction(4), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "sftp_service_action.cpp:%d Unknown action: 4"));
}

// The last port is 55536 + 2 * (services / 32) - 1, with the division rounding down. 128 services
// make 4 pairs and end at 55543; 63 still make one pair and end at 55537; 256 make 8 pairs and end
// at 55551. A missing key counts as 128.
TEST(FtpPassivePorts, TwoPortsForEvery32Services)
{
    const struct {
        const char *maxServices;  // null: no key
        int last;
    } cases[] = {{nullptr, 55543}, {"128", 55543}, {"32", 55537}, {"63", 55537}, {"256", 55551}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxServices ? c.maxServices : "(absent)");
        // The limit is read from the defaults file and not from the settings file that the other
        // FTP calls use.
        WriteSettings("/etc.defaults/kestinfo.conf",
                      c.maxServices ? Pairs{{"maxservices", c.maxServices}} : Pairs{});
        KEST_FTP_PASV_RANGE range = {};
        ASSERT_EQ(KESTFTPDefaultPasvPortGet(&range), 0);
        EXPECT_EQ(range.first, 55536);
        EXPECT_EQ(range.last, c.last);
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTFTPDefaultPasvPortGet(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(NetworkBackup, EnabledSwitch)
{
    // Case is ignored here, unlike for the supportssh key in the next test.
    for (const auto &[value, enabled] :
         std::vector<std::pair<const char *, int>>{{"yes", 1}, {"YES", 1}, {"no", 0}}) {
        WriteSettings(kSettings, {{"runnetbkp", value}});
        EXPECT_EQ(KESTNetBkpServiceIsEnabled(), enabled) << value;
    }
    WriteSettings(kSettings, {});
    EXPECT_EQ(KESTNetBkpServiceIsEnabled(), 0);
}

TEST(NetworkBackup, ActionsRunRsyncTheBackupDaemonAndSshdWhereTheModelHasIt)
{
    kest::test::InstallRcScripts({"S84rsyncd.sh", "S85kestnetbkpd.sh", "S95sshd.sh"});
    // Action 1 stops and action 2 starts. When stopping, sshd is restarted and not stopped, so the
    // SSH service stays available. The key must be exactly "yes": with "YES" sshd is left alone.
    const struct {
        int action;
        const char *supportSsh;  // null: no key
        Names runs;
    } cases[] = {
        {1, "yes", {"S84rsyncd.sh stop", "S85kestnetbkpd.sh stop", "S95sshd.sh restart"}},
        {2, "yes", {"S84rsyncd.sh start", "S85kestnetbkpd.sh start", "S95sshd.sh start"}},
        {1, nullptr, {"S84rsyncd.sh stop", "S85kestnetbkpd.sh stop"}},
        {2, "YES", {"S84rsyncd.sh start", "S85kestnetbkpd.sh start"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.supportSsh ? c.supportSsh : "(absent)");
        WriteSettings("/etc.defaults/kestinfo.conf",
                      c.supportSsh ? Pairs{{"supportssh", c.supportSsh}} : Pairs{});
        // The runs are compared in order, so the rsync daemon has to come first, then the backup
        // daemon, then sshd.
        EXPECT_EQ(kest::test::RcScriptRunsDuring(
                      [&] { EXPECT_EQ(KESTNetBkpServiceAction(c.action), 0); }),
                  c.runs);
    }
    // A starting count for the failure cases below, which check how many more scripts ran.
    size_t seen = kest::test::RcScriptRuns().size();

    // The defaults file is read only after both daemons have been handled, so a failed call here
    // leaves them started. A caller can't take -1 to mean that nothing happened.
    ASSERT_EQ(unlink("/etc.defaults/kestinfo.conf"), 0);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTNetBkpServiceAction(2), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);
    EXPECT_EQ(kest::test::RcScriptRuns().size(), seen + 2) << "the two daemons ran before";

    // An unknown action is refused before any script runs, so the count below stays where the
    // previous failure left it.
    for (int action : {0, 3, 4}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTNetBkpServiceAction(action), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(kest::test::RcScriptRuns().size(), seen + 2);
}
