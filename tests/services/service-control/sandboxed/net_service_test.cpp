// Daemon control by service mask: which scripts and signals a mask and an
// action give, in which order, what counts as handled, the plugin hooks of a
// network change and the service lock.

#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_net_service.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/harness/capabilities.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_plugin.h"
#include "support/stand-ins/standin_ps.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using kest::test::Exists;
using kest::test::InstallRcScript;
using kest::test::LockFree;
using kest::test::NamedProcess;
using kest::test::RcScriptRuns;
using kest::test::RcScriptRunsDuring;
using kest::test::StandInCallsDuring;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Runs = std::vector<std::string>;
using Signals = std::vector<std::string>;

namespace {

// The init scripts the expectations below name. InstallAllScripts puts them all in place, so that
// a script missing from an expected list means the call did not run it, not that it was not there.
// The order here carries no meaning: each test spells out its own order of runs.
const char *const kAllScripts[] = {
    "S81atalk.sh",      "S80samba.sh",      "S99ftpd.sh",        "S99sftpd.sh",
    "S86kestwmq.sh",    "S66kestindexd.sh", "S20pgsql.sh",       "S21mysql.sh",
    "S23kestlogd.sh",   "S82watchpost.sh",  "S84rsyncd.sh",      "S85kestnetbkpd.sh",
    "S95sshd.sh",       "S97apache-sys.sh", "S97apache-user.sh", "S97apache-webdav.sh",
    "S55cupsd.sh",      "S56gcpd.sh",       "S04crond.sh",       "S77kestmkthumbd.sh",
    "S88kestmkflvd.sh", "S83nfsd.sh",       "S99avahi.sh",       "S13kestrelayd.sh",
    "S78iscsitrg.sh",   "S11nslcd.sh",      "S10slapd.sh",       "S02pppoerelay.sh",
};

// Joins two lists of runs. The first is taken by value, so a shared constant such as kGroupStop is
// copied and stays as it is for the next test.
Runs operator+(Runs first, const Runs &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Gives every script the same exit status. Calling it again replaces the scripts, which the
// restart table uses to go from succeeding to failing ones; a test that wants one script to differ
// installs that one afterwards.
void InstallAllScripts(int status)
{
    for (const char *script : kAllScripts) {
        InstallRcScript(script, status);
    }
}

// The database group's stop order: the four other daemons go down first, the two databases last.
// The lists are compared as vectors, so a changed order fails just as a missing script does.
const Runs kGroupStop = {"S82watchpost.sh stop", "S86kestwmq.sh stop", "S66kestindexd.sh stop",
                         "S23kestlogd.sh stop",  "S20pgsql.sh stop",   "S21mysql.sh stop"};
// The group's restart is no stop of everything followed by a start. The four other daemons stop,
// each database restarts with a single call, and the four start again in the reverse of their stop
// order. A reload of the group is expected to give this same list.
const Runs kGroupRestart = {"S82watchpost.sh stop",  "S86kestwmq.sh stop",
                            "S66kestindexd.sh stop", "S23kestlogd.sh stop",
                            "S20pgsql.sh restart",   "S21mysql.sh restart",
                            "S23kestlogd.sh start",  "S66kestindexd.sh start",
                            "S86kestwmq.sh start",   "S82watchpost.sh start"};

class NetService : public testing::Test {
protected:
    void SetUp() override
    {
        WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
        kest::test::InstallStandInPs();
        // The lock directory has to be there before a test takes, holds or probes lock_srvmgr.
        ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    }
    void TearDown() override
    {
        // This runs after the test's body, so a lock holder that is a local of the body has
        // already let go.
        EXPECT_TRUE(LockFree("lock_srvmgr", LOCK_EX)) << "the service lock is held";
    }
};

}  // namespace

// The mask is 0, so the services come from the change alone. The result has one bit for each
// service handled: 0x1 for atalk, 0x4 for samba, 0x80000 for avahi and 0x800000 for pppoerelay
// make 0x880005.
TEST_F(NetService, HostNameChangeRestartsItsServicesBetweenThePluginHooks)
{
    kest::test::InstallRcScripts({"S81atalk.sh", "S80samba.sh", "S99avahi.sh", "S02pppoerelay.sh"});
    // The plugin writes down these variables at each hook, which shows what a hook is told: RESULT
    // is 0 before the services are touched and the call's own result after.
    kest::test::InstallRecordingPlugin("service", "10-record",
                                       {"RESULT", "SERVICE_IP_CHANGE", "SERVICE_HOSTNAME_CHANGE",
                                        "SERVICE_MTU_CHANGE", "SERVICE_DAEMON_ACTION"});
    // The hooks of a change run inside the service lock before, outside it after.
    WriteFile("/usr/libexec/service/20-lock",
              "#!/bin/sh\n"
              "[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
              "if flock -n -x /tmp/lock/lock_srvmgr true; then state=free; else state=held; fi\n"
              "echo \"20-lock $1 $state\" >> /.sandbox/plugin.runs\n",
              0755);
    QLIB_NET_CHANGE_INFO change = {KEST_NET_CHANGE_HOSTNAME};

    EXPECT_EQ(QLIBNetService(0, KEST_SERVICE_RESTART, &change), 0x880005);
    EXPECT_EQ(RcScriptRuns(),
              (Runs{"S81atalk.sh stop", "S81atalk.sh start", "S80samba.sh stop",
                    "S80samba.sh start", "S99avahi.sh restart", "S02pppoerelay.sh restart"}));
    // The hooks see the result in decimal: 8912901 is 0x880005. Both plugins run before and after
    // the services, 10-record ahead of 20-lock each time.
    EXPECT_EQ(kest::test::PluginRuns(),
              (Runs{"10-record --pre RESULT=0 SERVICE_IP_CHANGE=0 SERVICE_HOSTNAME_CHANGE=1 "
                    "SERVICE_MTU_CHANGE=0 SERVICE_DAEMON_ACTION=3",
                    "20-lock --pre held",
                    "10-record --post RESULT=8912901 SERVICE_IP_CHANGE=0 SERVICE_HOSTNAME_CHANGE=1 "
                    "SERVICE_MTU_CHANGE=0 SERVICE_DAEMON_ACTION=3",
                    "20-lock --post free"}));
}

// Each case passes a mask of 0 and one kind of change. The action is a stop because it gives a
// single line for each script, where a restart gives one line for some services and two for
// others.
TEST_F(NetService, NetworkChangesAddTheServicesThatDependOnThem)
{
    InstallAllScripts(0);
    // A marker laid beforehand, so that its absence at the end shows that a call removed it.
    WriteFile("/tmp/do_recover.chk", "");
    const struct {
        uint32_t change;
        Runs runs;
        uint32_t result;
    } cases[] = {
        {KEST_NET_CHANGE_IP,
         {"S81atalk.sh stop", "S80samba.sh stop", "S99ftpd.sh stop", "S99avahi.sh stop",
          "S13kestrelayd.sh stop", "S78iscsitrg.sh stop", "S02pppoerelay.sh stop"},
         0x1 | 0x4 | 0x8 | 0x80000 | 0x100000 | 0x400000 | 0x800000},
        {KEST_NET_CHANGE_HOSTNAME,
         {"S81atalk.sh stop", "S80samba.sh stop", "S99avahi.sh stop", "S02pppoerelay.sh stop"},
         0x880005},
        // Everything but web administration, camera recording, the LDAP
        // daemons and the system web server; the database group in place of
        // its single rows, and the log daemon once more after it.
        {KEST_NET_CHANGE_MTU,
         Runs{"S81atalk.sh stop", "S80samba.sh stop", "S99ftpd.sh stop", "S99sftpd.sh stop"} +
             kGroupStop +
             Runs{"S97apache-user.sh stop", "S97apache-webdav.sh stop", "S55cupsd.sh stop",
                  "S56gcpd.sh stop", "S04crond.sh stop", "S77kestmkthumbd.sh stop",
                  "S88kestmkflvd.sh stop", "S83nfsd.sh stop", "S99avahi.sh stop",
                  "S13kestrelayd.sh stop", "S23kestlogd.sh stop", "S78iscsitrg.sh stop",
                  "S02pppoerelay.sh stop"},
         0x1 | 0x4 | 0x8 | 0x10000000 | 0x212130 | 0x200 | 0x800 | 0x4000 | 0x8000 | 0x20000 |
             0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x800000},
    };
    // The result is filled in through the lambda's reference, since RcScriptRunsDuring itself
    // returns the runs. Only the runs of this one call are compared, so the cases do not add up.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        QLIB_NET_CHANGE_INFO change = {c.change};
        int result = 0;
        EXPECT_EQ(
            RcScriptRunsDuring([&] { result = QLIBNetService(0, KEST_SERVICE_STOP, &change); }),
            c.runs);
        EXPECT_EQ(static_cast<uint32_t>(result), c.result);
    }
    EXPECT_FALSE(Exists("/tmp/do_recover.chk")) << "the MTU change stops the recovery markers too";
}

// Each row asks for one mask bit. The bits of the mask and those of the result are numbered apart:
// 0x10 restarts ftpd and returns 0x8, while 0x8 restarts crond and returns 0x4000. The three web
// server masks share the result 0x200.
TEST_F(NetService, EveryServiceRestartsAsItsRowSays)
{
    const struct {
        // Unsigned, because the mask 0x80000000 does not fit a signed int and would not be allowed
        // in a braced initializer of one.
        uint32_t mask;
        Runs runs;
        // The two results differ where a failing script keeps the service from counting as
        // handled: atalk, the printing pair and the log daemon drop to 0. The group's 0x212130
        // holds the bits of its single rows, 0x100, 0x2000, 0x10000 and 0x200000, and a further
        // 0x30 that no other row returns. A row may also run no script and still return a bit, as
        // 0x800 does.
        uint32_t whenScriptsSucceed, whenScriptsFail;
    } rows[] = {
        {0x1, {"S81atalk.sh stop", "S81atalk.sh start"}, 0x1, 0},
        {0x4, {"S80samba.sh stop", "S80samba.sh start"}, 0x4, 0x4},
        {0x10, {"S99ftpd.sh restart"}, 0x8, 0x8},
        {0x4000000, {"S99sftpd.sh restart"}, 0x10000000, 0x10000000},
        {0x2, {"S86kestwmq.sh restart"}, 0x100, 0x100},
        {0x800, {}, 0x1000, 0x1000},
        {0x1000, {"S66kestindexd.sh restart"}, 0x2000, 0x2000},
        {0x20, kGroupRestart, 0x212130, 0x212130},
        {0x100, {}, 0, 0},
        {0x80000000, {"S97apache-sys.sh restart"}, 0x200, 0x200},
        {0x40, {"S97apache-user.sh restart"}, 0x200, 0x200},
        {0x400000, {"S97apache-webdav.sh restart"}, 0x200, 0x200},
        {0x200, {}, 0, 0},
        {0x400, {"S55cupsd.sh restart", "S56gcpd.sh restart"}, 0x800, 0},
        {0x8, {"S04crond.sh stop", "S04crond.sh start"}, 0x4000, 0x4000},
        {0x80, {"S77kestmkthumbd.sh stop", "S77kestmkthumbd.sh start"}, 0x8000, 0x8000},
        {0x4000, {"S88kestmkflvd.sh stop", "S88kestmkflvd.sh start"}, 0x20000, 0x20000},
        {0x2000, {"S82watchpost.sh stop", "S82watchpost.sh start"}, 0x10000, 0x10000},
        {0x8000, {"S83nfsd.sh restart"}, 0x40000, 0x40000},
        {0x10000, {}, 0, 0},
        {0x20000, {"S99avahi.sh restart"}, 0x80000, 0x80000},
        {0x40000, {"S13kestrelayd.sh restart"}, 0x100000, 0x100000},
        {0x80000, {"S23kestlogd.sh restart"}, 0x200000, 0},
        {0x100000, {"S78iscsitrg.sh restart"}, 0x400000, 0x400000},
        {0x800000, {"S11nslcd.sh restart"}, 0x1000000, 0x1000000},
        {0x2000000, {"S10slapd.sh restart"}, 0x8000000, 0x8000000},
        {0x200000, {"S02pppoerelay.sh restart"}, 0x800000, 0x800000},
    };
    // The scripts run are the same in both rounds, as a failing stop does not keep the start from
    // following. Only the expected result depends on the exit status.
    for (int status : {0, 1}) {
        InstallAllScripts(status);
        for (const auto &row : rows) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << row.mask << " scripts exiting " << status);
            int result = 0;
            EXPECT_EQ(RcScriptRunsDuring([&] {
                          result = QLIBNetService(row.mask, KEST_SERVICE_RESTART, nullptr);
                      }),
                      row.runs);
            EXPECT_EQ(static_cast<uint32_t>(result),
                      status == 0 ? row.whenScriptsSucceed : row.whenScriptsFail);
        }
    }
}

// A stop that exits with 1 has still run, and the table above expects the start after it in either
// case. Here the stop has no exit status at all, and the two services part: atalk starts
// nonetheless, crond does not.
TEST_F(NetService, ARestartStartsAfterAStopThatDidNotRunOnlyWhereItsRowSaysSo)
{
    // A stop killed by a signal did not run (no exit status).
    InstallRcScript("S81atalk.sh", 0, {{"stop", -9}});
    InstallRcScript("S04crond.sh", 0, {{"stop", -9}});
    int result = 0;
    EXPECT_EQ(RcScriptRunsDuring(
                  [&] { result = QLIBNetService(0x1 | 0x8, KEST_SERVICE_RESTART, nullptr); }),
              (Runs{"S81atalk.sh stop", "S81atalk.sh start", "S04crond.sh stop"}));
    // Only atalk's bit is left. The 0x4000 that crond gives in the table above is missing, since
    // its restart ended at the stop.
    EXPECT_EQ(result, 0x1);
}

TEST_F(NetService, AScriptThatRanCountsAsHandledWhateverItsExitStatus)
{
    InstallRcScript("S80samba.sh", 1);
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_START, nullptr), 0x4);
    EXPECT_EQ(RcScriptRuns(), (Runs{"S80samba.sh start"}));
    // The log daemon counts only when it succeeds; the database group runs it
    // once more for itself.
    InstallAllScripts(0);
    // Has to come after InstallAllScripts, which would put a succeeding log daemon script back in
    // place.
    InstallRcScript("S23kestlogd.sh", 1);
    int result = 0;
    // 0x22 is kestwmq's own bit with the group's, and 0x80000 is the log daemon's own row. kestwmq
    // is stopped once, within the group, while the log daemon is stopped there and again by its
    // row. The row's failure adds nothing, but the group has already set 0x200000.
    EXPECT_EQ(RcScriptRunsDuring(
                  [&] { result = QLIBNetService(0x22 | 0x80000, KEST_SERVICE_STOP, nullptr); }),
              kGroupStop + Runs{"S23kestlogd.sh stop"});
    EXPECT_EQ(result, 0x212130) << "the group counts the log daemon as run";
}

// Asking for kestwmq (0x2) along with the group (0x20) gives no second stop of it. A start goes
// the other way round from a stop: the databases first, then the log daemon and those after it,
// with watchpost last.
TEST_F(NetService, TheDatabaseGroupStopsEachOfItsDaemonsOnce)
{
    InstallAllScripts(0);
    int result = 0;
    EXPECT_EQ(
        RcScriptRunsDuring([&] { result = QLIBNetService(0x22, KEST_SERVICE_STOP, nullptr); }),
        kGroupStop);
    EXPECT_EQ(result, 0x212130);
    EXPECT_EQ(
        RcScriptRunsDuring([&] { result = QLIBNetService(0x20, KEST_SERVICE_START, nullptr); }),
        (Runs{"S20pgsql.sh start", "S21mysql.sh start", "S23kestlogd.sh start",
              "S66kestindexd.sh start", "S86kestwmq.sh start", "S82watchpost.sh start"}));
    EXPECT_EQ(result, 0x212130);
    // A reload of the group is a full restart: its daemons are not signalled, and the runs match
    // those of kGroupRestart.
    EXPECT_EQ(
        RcScriptRunsDuring([&] { result = QLIBNetService(0x20, KEST_SERVICE_RELOAD, nullptr); }),
        kGroupRestart);
    EXPECT_EQ(result, 0x212130);
}

// A reload sends HUP to the daemons named by the pid files and runs no script, though samba's is
// installed. It also removes the domain share caches, including one with a suffix after the name,
// and leaves other files of the folder alone.
TEST_F(NetService, SambaReloadSignalsItsDaemonsAndClearsTheDomainShareCaches)
{
    InstallRcScript("S80samba.sh");
    WriteFile("/tmp/webfm/alice.webfm.domain.validshare", "");
    WriteFile("/tmp/webfm/DOM.webfm.domain.validshare.7", "");
    WriteFile("/tmp/webfm/alice.webfm.local", "");
    NamedProcess nmbd("/usr/sbin/nmbd", {}, "/var/run/nmbd.pid");
    NamedProcess smbd("/usr/sbin/smbd", {}, "/var/run/smbd.pid");
    NamedProcess winbindd("/usr/sbin/winbindd", {}, "/var/run/winbindd.pid");

    // The upper case YES has to count as joined too. Taking the signals empties the list, so each
    // round sees only its own HUP.
    for (const char *joined : {"no", "YES"}) {
        SCOPED_TRACE(joined);
        WriteSettings("/etc/kestinfo.conf", {{"runsamba", "yes"}, {"domainjoined", joined}});
        EXPECT_EQ(QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_RELOAD, nullptr), 0x4);
        EXPECT_EQ(nmbd.TakeSignals(), (Signals{"HUP"}));
        EXPECT_EQ(smbd.TakeSignals(), (Signals{"HUP"}));
        EXPECT_EQ(winbindd.TakeSignals(), std::string(joined) == "YES" ? Signals{"HUP"} : Signals{})
            << "only once joined to a domain";
    }
    EXPECT_FALSE(Exists("/tmp/webfm/alice.webfm.domain.validshare"));
    EXPECT_FALSE(Exists("/tmp/webfm/DOM.webfm.domain.validshare.7"));
    EXPECT_TRUE(Exists("/tmp/webfm/alice.webfm.local"));

    // Samba off: nothing to signal; a daemon gone: not handled.
    WriteSettings("/etc/kestinfo.conf", {{"runsamba", "no"}});
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_RELOAD, nullptr), 0);
    WriteSettings("/etc/kestinfo.conf", {{"runsamba", "yes"}});
    // An empty pid file names no process, which stands for a daemon that is gone.
    WriteFile("/var/run/smbd.pid", "");
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_RELOAD, nullptr), 0);
    // A single HUP for two calls: the one with samba off sent nothing, and the one that could not
    // reach smbd had still signalled nmbd, although it returned 0.
    EXPECT_EQ(nmbd.TakeSignals(), (Signals{"HUP"}));
    EXPECT_TRUE(RcScriptRuns().empty());
}

// One transport is enough: with -notcp -ddp the daemons are still signalled, and only with both
// off is there nothing to do. The setting runafp has to be on as well. afpd has a pid file here
// and papd has none, yet both get the signal.
TEST_F(NetService, AfpReloadSignalsAfpdAndThePrinterDaemonWhenAfpdServesATransport)
{
    NamedProcess afpd("/usr/sbin/afpd", {}, "/var/run/afpd.pid");
    NamedProcess papd("/usr/sbin/papd");
    const struct {
        const char *serverEntry;
        const char *runafp;
        int result;
    } cases[] = {
        {"- -tcp -ddp\n", "yes", 0x1},
        {"- -notcp -ddp\n", "yes", 0x1},
        {"- -notcp -noddp\n", "yes", 0},
        {"- -tcp -ddp\n", "no", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serverEntry);
        WriteFile("/usr/kest/etc/afpd.conf", c.serverEntry);
        WriteSettings("/etc/kestinfo.conf", {{"runafp", c.runafp}});
        EXPECT_EQ(QLIBNetService(KEST_SERVICE_AFP, KEST_SERVICE_RELOAD, nullptr), c.result);
        Signals expected = c.result != 0 ? Signals{"HUP"} : Signals{};
        EXPECT_EQ(afpd.TakeSignals(), expected);
        EXPECT_EQ(papd.TakeSignals(), expected);
    }
}

// Neither daemon has a pid file. sftpd runs alongside because its name ends in "ftpd": a looser
// match on the name would signal it too.
TEST_F(NetService, FtpReloadSignalsFtpdOnlyWhenTheServerIsOn)
{
    NamedProcess ftpd("/usr/sbin/ftpd");
    NamedProcess sftpd("/usr/sbin/sftpd");
    WriteSettings("/etc/kestinfo.conf", {{"runftpd", "no"}});
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_FTP, KEST_SERVICE_RELOAD, nullptr), 0);
    EXPECT_TRUE(ftpd.TakeSignals().empty());

    WriteSettings("/etc/kestinfo.conf", {{"runftpd", "yes"}});
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_FTP, KEST_SERVICE_RELOAD, nullptr), 0x8);
    EXPECT_EQ(ftpd.TakeSignals(), (Signals{"HUP"}));
    EXPECT_TRUE(sftpd.TakeSignals().empty());
    EXPECT_TRUE(RcScriptRuns().empty());
}

TEST_F(NetService, NfsReloadExportsAnewOnlyWhileTheKernelServerRuns)
{
    kest::test::InstallStandIn("/usr/sbin/exportfs", "exit 0");
    // Lines that hold every letter of "nfsd" but no nfsd thread.
    kest::test::InstallStandInPs(
        "    1 /sbin/init\n   12 [kworker/u8:1-nfsd4]\n  300 /usr/sbin/smbd -D\n");
    // The service counts as handled with or without the kernel server. What tells the two cases
    // apart is whether exportfs is called, so the calls are compared as well as the result.
    Runs programs = StandInCallsDuring(
        [] { EXPECT_EQ(QLIBNetService(KEST_SERVICE_NFS, KEST_SERVICE_RELOAD, nullptr), 0x40000); });
    EXPECT_EQ(programs, Runs{});

    kest::test::InstallStandInPs("    1 /sbin/init\n   42 [nfsd]\n");
    programs = StandInCallsDuring(
        [] { EXPECT_EQ(QLIBNetService(KEST_SERVICE_NFS, KEST_SERVICE_RELOAD, nullptr), 0x40000); });
    EXPECT_EQ(programs, (Runs{"/usr/sbin/exportfs -ar"}));
}

// The process has the same name in every row, so only the pid file can lead the signal to it. With
// the daemon gone the rows differ: the system and user web servers still count as handled, webdav
// and cron do not.
TEST_F(NetService, DaemonsWithPidFilesReloadBySignal)
{
    const struct {
        uint32_t mask;
        const char *pidFile;
        uint32_t result, resultWithoutDaemon;
    } rows[] = {
        {KEST_SERVICE_WEB_SYSTEM, "/var/run/httpd-sys.pid", 0x200, 0x200},
        {KEST_SERVICE_WEB_USER, "/var/run/httpd-user.pid", 0x200, 0x200},
        {KEST_SERVICE_WEBDAV, "/var/run/httpd-webdav.pid", 0x200, 0},
        {KEST_SERVICE_CRON, "/var/run/crond.pid", 0x4000, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pidFile);
        {
            // The inner block ends the daemon before the second call, which then finds neither a
            // process nor a pid file.
            NamedProcess daemon("/usr/sbin/daemon", {}, row.pidFile);
            EXPECT_EQ(static_cast<uint32_t>(QLIBNetService(row.mask, KEST_SERVICE_RELOAD, nullptr)),
                      row.result);
            EXPECT_EQ(daemon.TakeSignals(), (Signals{"HUP"}));
        }
        unlink(row.pidFile);
        EXPECT_EQ(static_cast<uint32_t>(QLIBNetService(row.mask, KEST_SERVICE_RELOAD, nullptr)),
                  row.resultWithoutDaemon);
    }
    EXPECT_TRUE(RcScriptRuns().empty());
}

// The running tasks are cancelled first, ahead of any script. sshd is restarted and not stopped,
// with supportssh set to yes here. With the backup service off, a stop still cancels the tasks but
// runs no script and returns 0, and a start does nothing at all.
TEST_F(NetService, NetworkBackupCancelsItsTasksBeforeItStops)
{
    InstallAllScripts(0);
    kest::test::InstallStandIn("/usr/kest/bin/backup_taskcancel_all", "exit 0");
    WriteSettings("/etc.defaults/kestinfo.conf", {{"supportssh", "yes"}});
    WriteSettings("/etc/kestinfo.conf", {{"runnetbkp", "yes"}});
    Runs programs;
    programs = StandInCallsDuring([] {
        EXPECT_EQ(QLIBNetService(KEST_SERVICE_NET_BACKUP, KEST_SERVICE_STOP, nullptr), 0x80);
    });
    EXPECT_EQ(programs,
              (Runs{"/usr/kest/bin/backup_taskcancel_all ", "/usr/kest/etc/rc.d/S84rsyncd.sh stop",
                    "/usr/kest/etc/rc.d/S85kestnetbkpd.sh stop",
                    "/usr/kest/etc/rc.d/S95sshd.sh restart"}));

    WriteSettings("/etc/kestinfo.conf", {{"runnetbkp", "no"}});
    programs = StandInCallsDuring(
        [] { EXPECT_EQ(QLIBNetService(KEST_SERVICE_NET_BACKUP, KEST_SERVICE_STOP, nullptr), 0); });
    EXPECT_EQ(programs, (Runs{"/usr/kest/bin/backup_taskcancel_all "}));
    programs = StandInCallsDuring(
        [] { EXPECT_EQ(QLIBNetService(KEST_SERVICE_NET_BACKUP, KEST_SERVICE_START, nullptr), 0); });
    EXPECT_TRUE(programs.empty());
}

// Combines the five reloads tested above and in this test into one call. sftpd is reached through
// kestsshdutils, not by a signal of the call's own. exportfs is installed but not expected: the
// NFS bit 0x40000 is returned even when no kernel server is running.
TEST_F(NetService, FileServiceReloadReloadsAfpSambaFtpNfsAndSftp)
{
    WriteSettings("/etc/kestinfo.conf",
                  {{"runafp", "yes"}, {"runsamba", "yes"}, {"runftpd", "yes"}});
    WriteFile("/usr/kest/etc/afpd.conf", "- -tcp -noddp\n");
    kest::test::InstallStandIn("/usr/kest/bin/kestsshdutils", "exit 0");
    kest::test::InstallStandIn("/usr/sbin/exportfs", "exit 0");
    InstallAllScripts(0);
    NamedProcess afpd("/usr/sbin/afpd", {}, "/var/run/afpd.pid");
    NamedProcess papd("/usr/sbin/papd");
    NamedProcess nmbd("/usr/sbin/nmbd", {}, "/var/run/nmbd.pid");
    NamedProcess smbd("/usr/sbin/smbd", {}, "/var/run/smbd.pid");
    NamedProcess ftpd("/usr/sbin/ftpd");
    // Runs only as a control: it has a valid pid file, so a reload that went beyond the file
    // services would reach it.
    NamedProcess crond("/usr/sbin/crond", {}, "/var/run/crond.pid");

    Runs programs = StandInCallsDuring(
        [] { EXPECT_EQ(KESTServiceFileServiceReload(), 0x1 | 0x4 | 0x8 | 0x40000 | 0x10000000); });
    EXPECT_EQ(programs, (Runs{"/usr/kest/bin/kestsshdutils --hup sftpd"}));
    for (NamedProcess *daemon : {&afpd, &papd, &nmbd, &smbd, &ftpd}) {
        EXPECT_EQ(daemon->TakeSignals(), (Signals{"HUP"})) << daemon->Pid();
    }
    EXPECT_TRUE(crond.TakeSignals().empty()) << "cron is no file service";
}

// A null change and a change with no bit set are treated alike: with a mask of 0 there is nothing
// to do, and the call fails. An action it does not know is no failure, even with every mask bit
// set: it returns 0 and runs no script.
TEST_F(NetService, NothingAskedIsABadParameterAndAnUnknownActionDoesNothing)
{
    InstallAllScripts(0);
    QLIB_NET_CHANGE_INFO noChange = {0};
    const QLIB_NET_CHANGE_INFO *const changes[] = {nullptr, &noChange};
    for (const QLIB_NET_CHANGE_INFO *change : changes) {
        // Cleared before each call, so that the second round cannot pass on the code left by the
        // first.
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetService(0, KEST_SERVICE_START, change), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "QLIBNetService(%d):  bad parameter"));
    for (int action : {0, 5, -1}) {
        EXPECT_EQ(QLIBNetService(0xffffffff, action, nullptr), 0) << action;
    }
    EXPECT_TRUE(RcScriptRuns().empty());
}

// The lock is held for the whole call, so the wait runs to its end: the pauses add up to 5000000
// microseconds. The call then returns -1 without having run a script.
TEST_F(NetService, ASecondCallerWaitsFiveSecondsForTheLockAndThenFails)
{
    InstallAllScripts(0);
    kest::test::LockHolder holder("lock_srvmgr", LOCK_EX);
    kest::test::TestPauses pauses;
    EXPECT_EQ(QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_RESTART, nullptr), -1);
    EXPECT_EQ(pauses.Microseconds(), 5000000u);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "QLIBNetService(%d): lock failed"));
    EXPECT_TRUE(RcScriptRuns().empty());
}

TEST_F(NetService, AFailedPluginSetUpActsOnNothingAndFreesTheLock)
{
    InstallAllScripts(0);
    kest::test::InstallRecordingPlugin("service", "10-record", {"RESULT"});
    // A hook directory that cannot be listed.
    ASSERT_EQ(chmod("/usr/libexec/service", 0), 0);
    // The call is made in a child because it has to give up the right to ignore file modes.
    // Without that, root would list the directory despite mode 0 and the set-up would not fail.
    // The parent keeps its rights for the checks that follow.
    pid_t child = fork();
    if (child == 0) {
        // The hooks belong to a network change, so one is passed along with the mask to make the
        // call set up its plugins.
        QLIB_NET_CHANGE_INFO change = {KEST_NET_CHANGE_IP};
        if (!kest::test::DropFileAccessOverride()) {
            // The child leaves with _exit, so that it does not run on into the test's own checks
            // and clean-up. Its exit status is the only thing it reports, with a number of its own
            // for each way to fail.
            _exit(2);
        }
        int result = QLIBNetService(KEST_SERVICE_SAMBA, KEST_SERVICE_START, &change);
        // Asked while the caller lives: its exit would free the lock anyway.
        _exit(result != -1 ? 3 : LockFree("lock_srvmgr", LOCK_EX) ? 0 : 4);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: capabilities kept, 3: not failed, 4: the lock stayed held";
    // The set-up fails before anything is done: neither samba's script nor those of the change
    // have run, and no hook has been called.
    EXPECT_TRUE(RcScriptRuns().empty());
    EXPECT_TRUE(kest::test::PluginRuns().empty());
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "net_service.cpp:%d Fail to do plugin init[0x8000 net_service.cpp:%d]"));
}
