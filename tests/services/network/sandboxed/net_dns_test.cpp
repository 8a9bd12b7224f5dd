// The system's name servers: the static list, the mode, and the rebuild of
// /etc/resolv.conf from the source in force.

#include <cerrno>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "kest_net_dns.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "plat_sync_sim.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_ps.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/step_cut.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using kest::test::Exists;
using kest::test::NamedProcess;
using kest::test::RcScriptRuns;
using kest::test::ReadFile;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Runs = std::vector<std::string>;

namespace {

constexpr const char *kResolv = "/etc/resolv.conf";
constexpr const char *kStatic = "/etc/resolv.conf.static";
// Uses a tab after the keyword, as the library's own output does. The comparison of unchanged
// servers further down relies on this text.
constexpr const char *kOldServers = "nameserver\t192.168.1.254\n";

std::string Setting(const char *key)
{
    return kest::test::SettingValue("/etc/kestinfo.conf", key);
}

unsigned Mode(const char *path)
{
    struct stat st = {};
    // A value-returning function cannot use a fatal gtest assertion, so a failed stat is only
    // recorded, and the zeroed struct then gives mode 0.
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

struct ListFree {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};

// Push takes the address of the list pointer and may change it, so ownership passes to the smart
// pointer only after the last item. With no items, the result is an allocated but empty list, not
// null.
std::unique_ptr<QLIBSZLIST, ListFree> List(const std::vector<std::string> &items)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    for (const std::string &item : items) {
        EXPECT_GE(QLIBCSzListPush(&list, item.c_str()), 0);
    }
    return std::unique_ptr<QLIBSZLIST, ListFree>(list);
}

class Dns : public testing::Test {
protected:
    void SetUp() override
    {
        WriteSettings("/etc/kestinfo.conf", {{"dns_mode", "auto"}});
        WriteFile(kResolv, kOldServers);
        kest::test::InstallRcScript("S13kestrelayd.sh");
        kest::test::InstallRcScript("S09DDNS.sh");
        kest::test::InstallStandInPs();
        ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    }
};

}  // namespace

TEST_F(Dns, AStaticListReachesTheResolverAtOnceAndItsDaemonsReload)
{
    NamedProcess ddnsd("/usr/kest/sbin/ddnsd", {}, "/var/run/ddnsd.pid");
    NamedProcess heartbeatd("/usr/kest/sbin/heartbeatd", {}, "/var/run/heartbeatd.pid");
    auto servers = List({"10.0.0.1", "fe80::1"});

    ASSERT_EQ(QLIBNetDNSListSet(servers.get()), 0);
    EXPECT_EQ(ReadFile(kResolv), "nameserver\t10.0.0.1\nnameserver\tfe80::1\n");
    EXPECT_EQ(Mode(kResolv), 0644u);
    EXPECT_EQ(Setting("dns_mode"), "static");
    EXPECT_FALSE(Exists(kStatic)) << "the hand-over file is deleted once copied";
    EXPECT_FALSE(Exists("/etc/resolv.conf.update"));
    // The relay is reloaded through its script, while the two daemons below are signalled directly
    // as running processes, so both routes need checking.
    EXPECT_EQ(RcScriptRuns(), (Runs{"S13kestrelayd.sh hup"}));
    EXPECT_EQ(ddnsd.TakeSignals(), (std::vector<std::string>{"HUP"}));
    EXPECT_EQ(heartbeatd.TakeSignals(), (std::vector<std::string>{"HUP"}));

    // Static mode keeps the list: later updates have nothing to copy.
    WriteFile("/etc/dhcpc/resolv.conf", "nameserver\t172.16.0.1\n");
    EXPECT_EQ(QLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(kResolv), "nameserver\t10.0.0.1\nnameserver\tfe80::1\n");
}

TEST_F(Dns, OneServerBecomesTheWholeList)
{
    ASSERT_EQ(QLIBNetDNSSet("fe80::1"), 0);
    EXPECT_EQ(ReadFile(kResolv), "nameserver\tfe80::1\n");
    EXPECT_EQ(Setting("dns_mode"), "static");
}

TEST_F(Dns, OnlyAddressesAreTakenAsServers)
{
    // One bad entry refuses the whole list, even after a good address. The last two would put
    // extra text on a server line or add a line of their own to the resolver's file.
    const std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"10.0.0.1", "ns1.example"},
        {"10.0.0.1\nsearch evil.example"},
        {"10.0.0.1 10.0.0.2"},
    };
    for (const auto &items : lists) {
        SCOPED_TRACE(items.empty() ? "(none)" : items.back());
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetDNSListSet(List(items).get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        // Only a list of one item has a counterpart in the single-server call, which must refuse
        // the same text.
        if (items.size() == 1) {
            EXPECT_EQ(QLIBNetDNSSet(items[0].c_str()), -1);
        }
    }
    EXPECT_EQ(QLIBNetDNSListSet(nullptr), -1);
    EXPECT_EQ(QLIBNetDNSSet(nullptr), -1);
    EXPECT_EQ(ReadFile(kResolv), kOldServers);
    EXPECT_EQ(Setting("dns_mode"), "auto");
    EXPECT_FALSE(Exists(kStatic));
}

TEST_F(Dns, TheModeIsStaticOrAutoExactly)
{
    // Setting the mode is exact about case and spaces, while reading it is not: the update test
    // below accepts "STATIC" from the settings.
    for (const char *mode : {"Static", "AUTO", "", "static "}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetDNSModeSet(mode), -1) << mode;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(QLIBNetDNSModeSet(nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "net_dns_mode_set.cpp:%d Invaild Argument (nullptr != szMode)=[0]\n"));
    EXPECT_EQ(Setting("dns_mode"), "auto");

    // Setting the mode succeeds even without a static list; the old servers then simply stay in
    // force.
    ASSERT_EQ(QLIBNetDNSModeSet("static"), 0);
    EXPECT_EQ(Setting("dns_mode"), "static");
    EXPECT_EQ(ReadFile(kResolv), kOldServers) << "no static list to copy";
}

TEST_F(Dns, TheUpdateCopiesTheSourceInForce)
{
    const std::string pppoe = "nameserver\t10.1.1.1\n";
    const std::string dhcp = "nameserver\t10.2.2.2\n";
    // The PPPoE and DHCP files are both present in each case, so the result depends on the
    // settings and the running processes. The flag dhcpFileKept is input as well as expectation:
    // it decides whether the DHCP client runs.
    const struct {
        const char *name;
        std::function<void()> setUp;
        std::string resolv;
        bool dhcpFileKept;
    } cases[] = {
        {"static mode read in any case, without a list",
         [] {
             WriteSettings("/etc/kestinfo.conf", {{"dns_mode", "STATIC"}});
         },
         kOldServers, true},
        {"the PPPoE link is up",
         [] {
             WriteSettings("/etc/kestinfo.conf", {{"pppoe_enable", "yes"}});
         },
         pppoe, true},
        {"the PPPoE link is down, the DHCP client runs",
         [] {
             WriteSettings("/etc/kestinfo.conf", {{"pppoe_enable", "no"}, {"dns_mode", "auto"}});
         },
         dhcp, true},
        {"the DHCP client has stopped", [] { WriteSettings("/etc/kestinfo.conf", {}); },
         kOldServers, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The update may have replaced the first file and removed the DHCP one in the case before,
        // so the files are written anew each time.
        WriteFile(kResolv, kOldServers);
        WriteFile("/etc/ppp/resolv.conf.pppoe", pppoe);
        WriteFile("/etc/dhcpc/resolv.conf", dhcp);
        c.setUp();
        {
            // Runs in each case, also where pppoe_enable is "no" or absent. This shows that the
            // process alone does not make PPPoE the source.
            NamedProcess adsl("/usr/sbin/adsl-connect");
            std::unique_ptr<NamedProcess> dhcpcd;
            if (c.dhcpFileKept) {
                dhcpcd = std::make_unique<NamedProcess>("/sbin/dhcpcd");
            }
            EXPECT_EQ(QLIBNetDNSUpdate(), 0);
        }
        EXPECT_EQ(ReadFile(kResolv), c.resolv);
        // Without a running client the DHCP file is stale, so the update deletes it and does not
        // copy its servers.
        EXPECT_EQ(Exists("/etc/dhcpc/resolv.conf"), c.dhcpFileKept);
    }
}

TEST_F(Dns, TheSameServersAreNotCopiedAgain)
{
    WriteFile("/etc/dhcpc/resolv.conf", kOldServers);
    WriteFile(kStatic, "nameserver\t10.0.0.9\n");
    NamedProcess dhcpcd("/sbin/dhcpcd");
    // Replacing a file by rename gives the name a new inode, so an equal inode number shows that
    // no copy took place even though the content would look the same.
    struct stat before = {};
    ASSERT_EQ(stat(kResolv, &before), 0);

    EXPECT_EQ(QLIBNetDNSUpdate(), 0);
    struct stat after = {};
    ASSERT_EQ(stat(kResolv, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_TRUE(RcScriptRuns().empty()) << "nothing to reload";
    EXPECT_FALSE(Exists(kStatic)) << "auto mode has no use for a static list";
}

TEST_F(Dns, WithTheHostFilesLockedTheOldServersStayAndTheListIsKept)
{
    // Holds the host lock exclusively for the whole test, so the update inside the set call cannot
    // get it.
    kest::test::LockHolder holder("lock_host", LOCK_EX);
    kest::test::TestPauses pauses;
    EXPECT_EQ(QLIBNetDNSListSet(List({"10.0.0.1"}).get()), -1);
    EXPECT_EQ(pauses.Microseconds(), 5000000u) << "the lock is waited for five seconds";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "net_dns_update.cpp:%d QLIBCFileLock failed.[0x0400 file_lock.cpp:%d]"));
    EXPECT_EQ(ReadFile(kResolv), kOldServers);
    EXPECT_EQ(ReadFile(kStatic), "nameserver\t10.0.0.1\n")
        << "the servers just set are kept for the next update";
    // The list and the mode are stored before the update runs, so a failed update still leaves
    // both ready for a later one.
    EXPECT_EQ(Setting("dns_mode"), "static");
    EXPECT_TRUE(RcScriptRuns().empty());
}

// The resolver's file is replaced whole: a resolver and a power cut find the
// old servers or the new ones, never none or a part.
TEST_F(Dns, TheResolverFileIsReplacedWholeAndACutKeepsTheOldOne)
{
    const std::string servers = "nameserver\t10.0.0.1\nnameserver\t10.0.0.2\n";
    WriteFile(kStatic, servers);
    WriteSettings("/etc/kestinfo.conf", {{"dns_mode", "static"}});
    // The update runs in a child that a signal kills at step 10, so this process goes on. The
    // number depends on how many steps come before the write; if the update gains or loses steps,
    // check that the cut still falls there.
    EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(QLIBNetDNSUpdate, 10)))
        << "the cut came before the file was written";
    EXPECT_EQ(ReadFile(kResolv), kOldServers);
    EXPECT_EQ(ReadFile(kStatic), servers) << "kept for the next update";

    // A second name for the old inode. If the update wrote into the existing file, the new servers
    // would show up under this name too.
    ASSERT_EQ(link(kResolv, "/etc/resolv.conf.before"), 0);
    // Narrows the mode first, so the 0644 found afterwards must be set by the update and not
    // carried over from the old file.
    ASSERT_EQ(chmod(kResolv, 0600), 0);
    ASSERT_EQ(QLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(kResolv), servers);
    EXPECT_EQ(Mode(kResolv), 0644u) << "readable by every resolver";
    EXPECT_EQ(ReadFile("/etc/resolv.conf.before"), kOldServers) << "written in place";
    EXPECT_FALSE(Exists("/etc/resolv.conf.update"));
    // A single run is recorded for both updates, so the one that was cut short had not reached the
    // reload.
    EXPECT_EQ(RcScriptRuns(), (Runs{"S13kestrelayd.sh hup"}));
}

TEST_F(Dns, AFailedCopyLeavesTheOldFileAndKeepsTheList)
{
    using kest::syncsim::SyncScope;
    // The copy cannot be synced, or the name it took.
    const struct {
        SyncScope scope;
        bool hadFile;
        bool copied;  // the new servers are in place, not yet durable
        const char *what;
    } cases[] = {
        {SyncScope::kFiles, true, false, "with an old file"},
        {SyncScope::kFiles, false, false, "without one"},
        {SyncScope::kFolders, true, true, "its folder cannot be synced"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hadFile) {
            WriteFile(kResolv, kOldServers);
        } else {
            // The case before leaves its old file behind, so it has to be removed to test the copy
            // without one.
            unlink(kResolv);
        }
        WriteFile(kStatic, "nameserver\t10.0.0.1\n");
        WriteSettings("/etc/kestinfo.conf", {{"dns_mode", "static"}});
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, c.scope), 0);
        EXPECT_EQ(QLIBNetDNSUpdate(), -1);
        // Passing 0 lifts the fault, so that writing the files of the next case is not hit by it.
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
        EXPECT_STREQ(QLIBCErrGetFile(), "net_dns_update.cpp");
        EXPECT_EQ(Exists(kResolv), c.hadFile || c.copied);
        if (Exists(kResolv)) {
            EXPECT_EQ(ReadFile(kResolv), c.copied ? "nameserver\t10.0.0.1\n" : kOldServers);
        }
        EXPECT_FALSE(Exists("/etc/resolv.conf.update"));
        EXPECT_TRUE(Exists(kStatic)) << "the servers just set stay for the next update";
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "net_dns_update.cpp:%d copy /etc/resolv.conf form /etc/resolv.conf.static failed: "
        "Input/output error"));
    // The daemons are not told to reload in any of the three cases, not even where the new servers
    // are already in place.
    EXPECT_TRUE(RcScriptRuns().empty());
}

TEST_F(Dns, AStaticListThatCannotBeSyncedIsNotSet)
{
    using kest::syncsim::SyncScope;
    // Both syncs matter: the content of the list and its name in the folder must be durable before
    // the mode may change to static.
    for (SyncScope scope : {SyncScope::kFiles, SyncScope::kFolders}) {
        SCOPED_TRACE(static_cast<int>(scope));
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, scope), 0);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetDNSListSet(List({"10.0.0.1"}).get()), -1);
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
        EXPECT_EQ(ReadFile(kResolv), kOldServers);
        EXPECT_EQ(Setting("dns_mode"), "auto") << "static mode without its list";
    }
    // The same call succeeds once syncing works again, so the two failures left nothing behind
    // that blocks a retry.
    ASSERT_EQ(QLIBNetDNSListSet(List({"10.0.0.1"}).get()), 0);
    EXPECT_EQ(ReadFile(kResolv), "nameserver\t10.0.0.1\n");
}
