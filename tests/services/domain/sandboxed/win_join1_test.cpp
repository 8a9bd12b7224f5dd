// The whole join and leave against a domain controller at 10.0.0.5: a real
// listener on port 445 of a veth address, the domain tools' stand-in, the
// Samba rc script, the plugin hooks, and the detached fetch of the lists.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "services/sandboxed/domain_appliance.h"
#include "plat_sync_sim.h"
#include "qlib_proc.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/devices/net_devices.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_plugin.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/step_cut.h"
#include "support/harness/syslog_capture.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace kest::test {

namespace {

using Lines = std::vector<std::string>;
using kest::test::ProcessGone;

// The state file that joins and leaves report into. A function's last result stands under its own
// name, while winstate_func and winstate_error keep the first error that was recorded.
const std::string kState = "/var/log/winlock.state";
const char *const kPassword = "Pa55-w0rd!";

// The processes whose command line begins with the words (NUL-separated).
int ProcessesRunning(const std::string &words)
{
    int count = 0;
    DIR *proc = opendir("/proc");
    // When /proc cannot be opened the loop is not entered and the count stays 0, so an expectation
    // of 0 would pass as well.
    while (const dirent *entry = proc != nullptr ? readdir(proc) : nullptr) {
        std::string cmdline;
        try {
            cmdline = ReadFile(std::string("/proc/") + entry->d_name + "/cmdline");
        } catch (...) {
            // Many entries of /proc are no processes and have no cmdline, and a process may exit
            // between readdir and the read. Both are skipped.
            continue;
        }
        // The comparison covers words.size() bytes, embedded NULs included, so "net", "ads",
        // "user" does not match a running "net ads group". A command line shorter than the words
        // compares unequal.
        if (cmdline.compare(0, words.size(), words) == 0 && !ProcessGone(atoi(entry->d_name))) {
            ++count;
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return count;
}

// Whether the domain user database holds the name.
bool UserListed(const char *name)
{
    sqlite3 *db = nullptr;
    char stored[64] = "";
    // Opening read-only keeps this check from creating a missing database, and && keeps the lookup
    // away from a handle that did not open.
    bool listed =
        sqlite3_open_v2(WINI_DOMAIN_USER_DB, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        WINIDbCheckDomainUserExist(db, name, stored, sizeof stored) == 1;
    // SQLite can hand out a handle even when the open failed, so it is closed on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return listed;
}

// The Samba rc script's stops and starts while `call` runs, without the
// tdb backup that the join's background work may run meanwhile.
Lines SambaSwitched(const std::function<void()> &call)
{
    Lines switched;
    for (const std::string &run : RcScriptRunsDuring(call)) {
        if (run != "S80samba.sh bkptdb") {
            switched.push_back(run);
        }
    }
    return switched;
}

// A process that leads its own process group, as a list fetcher does.
class GroupLeader {
public:
    GroupLeader()
    {
        pid_ = fork();
        if (pid_ == 0) {
            // With both arguments 0 the child becomes leader of a new group whose number is its
            // own pid. exec keeps the group, so the sleep leads it.
            setpgid(0, 0);
            // Alive however long a loaded machine takes over the joins.
            execl("/bin/sleep", "sleep", "infinity", static_cast<char *>(nullptr));
            // _exit leaves at once, so a failed exec cannot run the test program's own exit
            // handlers in the child.
            _exit(127);
        }
        // fork returns before the child has run setpgid. Without this wait a test could publish
        // the pid while the child still sits in the test's own group.
        WaitFor([this] { return getpgid(pid_) == pid_; });
    }
    ~GroupLeader()
    {
        kill(pid_, SIGKILL);
        // Reaping frees the pid, so no zombie outlives the test.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and reap the same pid a second time, when the number may already belong to
    // another process.
    GroupLeader(const GroupLeader &) = delete;
    GroupLeader &operator=(const GroupLeader &) = delete;
    pid_t Pid() const { return pid_; }
    // kill with signal 0 also succeeds on a zombie, so waitpid has to confirm that the child has
    // not ended: with WNOHANG it returns 0 for a running child. Finding it dead reaps it.
    bool Alive() const { return kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_;
};

// The domain, user and password are kept as pointers, so the texts passed in must outlive the
// record. The DC list is copied into the record's own array and cut to its size.
WINI_JOIN_INFO Record(int join, const char *domainName, const char *user, const char *password,
                      const char *dcs = "")
{
    WINI_JOIN_INFO info;
    // Zeroing gives the fields not set below a known value: keepSamba is 0 and szRealm is empty
    // unless a test changes them.
    memset(&info, 0, sizeof info);
    info.join = join;
    info.szDomain = domainName;
    info.szUser = user;
    info.szPassword = password;
    snprintf(info.szDCList, sizeof info.szDCList, "%s", dcs);
    return info;
}

// The appliance with everything around it that a join touches. SetUp leaves port 445 closed, so a
// test that needs the controller to answer calls Listen() first, and a test that alters `domain`
// calls InstallTools() again.
class DomainJoin : public DomainAppliance {
protected:
    void SetUp() override
    {
        DomainAppliance::SetUp();
        AddVeth("eth0", "peer-eth0", "10.0.0.2/24");
        // The controller's address is a local one too, which is what lets Listen() bind to it
        // inside the test.
        AddVeth("dc0", "peer-dc0", "10.0.0.5/24");
        for (const char *device : {"eth0", "dc0"}) {
            WriteFile(std::string("/etc/sysconfig/network-scripts/ifcfg-") + device,
                      std::string("DEVICE=") + device + "\nBOOTPROTO=static\nIPADDR=" +
                          (std::string(device) == "eth0" ? "10.0.0.2" : "10.0.0.5") + "\n");
        }
        // The hosts file does the work of DNS here: it gives the controller's name its address.
        WriteFile("/etc/hosts", "127.0.0.1\tlocalhost\n10.0.0.5\tdc1.corp.example\n");
        // Process 1 exists for as long as the test runs, so this pid file names a living process.
        WriteFile("/var/run/winbindd.pid", "1\n");
        // Each hook records its arguments and these three variables, which PluginRuns() returns as
        // one text per run.
        InstallRecordingPlugin("dirsvs_join", "join-hook", {"TYPE", "DOMAIN", "RESULT"});
        InstallRecordingPlugin("dirsvs_leave", "leave-hook", {"TYPE", "DOMAIN", "RESULT"});
        // The SIDs ending in -512 and -519 are the well-known admin groups. The " 2" after each
        // name is not part of it: the join is expected to write "@CORP\Domain Admins" to smb.conf
        // without it.
        domain.sidNames = {{domain.sid + "-512", "CORP\\Domain Admins 2"},
                           {domain.sid + "-519", "CORP\\Enterprise Admins 2"}};
        // A trusted domain with one user and one group. An Active Directory join is expected to
        // list it beside CORP, an NT4 join is not.
        domain.trusted = {{"SUB", "sub.corp.example", "S-1-5-21-9", {"carol"}, {"Sub Users"}}};
        InstallTools();
    }
    void TearDown() override
    {
        // -1 means that the test never called Listen(), so there is nothing to close.
        if (listener_ >= 0) {
            close(listener_);
        }
        DomainAppliance::TearDown();
    }

    // The controller's SMB port answers.
    void Listen()
    {
        // SOCK_CLOEXEC keeps the listener out of the tools the join starts. A detached one that
        // inherited it could hold port 445 beyond the end of the test.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener_, 0);
        int on = 1;
        // Connections of an earlier test may still be in TIME_WAIT on this port; without the
        // option they could make bind fail.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(445);
        inet_pton(AF_INET, "10.0.0.5", &address.sin_addr);
        // A failed ASSERT here returns from Listen() alone. The test body runs on, and its join
        // then meets a closed port.
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Nothing calls accept: the kernel completes connections into the backlog, which is enough
        // for a check that the port can be reached.
        ASSERT_EQ(listen(listener_, 16), 0);
    }

    // The join's background fetch of both lists has run to its end.
    static bool ListsFetched()
    {
        // The databases alone would not prove the end of the fetch, as they may be there while a
        // fetcher still runs or be left from an earlier join. The pid files must be gone as well.
        // A timeout gives false.
        return WaitFor([] {
            return Exists(WINI_DOMAIN_USER_DB) && Exists(WINI_DOMAIN_GROUP_DB) &&
                   !Exists("/tmp/domain_user.pid") && !Exists("/tmp/domain_group.pid");
        });
    }

    int listener_ = -1;
};

// Follows one successful join through its traces: smb.conf, nsswitch.conf, the settings, the hook,
// the Kerberos profile, the order of the tools and, last, the work that goes on in the background.
TEST_F(DomainJoin, AnActiveDirectoryJoin)
{
    Listen();
    // The user carries a domain prefix and the domain is in lower case. The tools below are
    // expected to get plain "admin" and the realm "CORP.EXAMPLE".
    WINI_JOIN_INFO record = Record(1, "corp.example", "CORP\\admin", kPassword, "10.0.0.5");
    EXPECT_EQ(SambaSwitched([&] { ASSERT_EQ(KESTWinJoin1(&record), 0); }),
              (Lines{"S80samba.sh stop", "S80samba.sh start"}));

    Lines keys;
    for (const char *key : {"security", "realm", "workgroup", "password server", "admin users"}) {
        keys.push_back(GlobalValue(kSmbConf, key));
    }
    EXPECT_EQ(keys, (Lines{"ads", "CORP.EXAMPLE", "CORP", "10.0.0.5",
                           "@CORP\\Domain Admins,@CORP\\Enterprise Admins"}));
    // The rewrite of the global section must leave the shares of smb.conf as they were.
    EXPECT_NE(ReadFile(kSmbConf).find("[public]\n\tpath=/volume1/public\n"), std::string::npos);
    EXPECT_TRUE(TestparmAccepts(kSmbConf));
    EXPECT_EQ(
        ReadFile("/etc/nsswitch.conf"),
        "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind ldap\n");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "domainjoined"), "yes");
    EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"), "success");
    EXPECT_EQ(PluginRuns(), Lines{"join-hook --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0"});
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/workgroup"), "Workgroup: CORP\n");
    EXPECT_EQ(Krb5Profile("/etc/krb5.conf"),
              (Lines{"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1", "kdc=10.0.0.5"}));

    // The road up to the join command.
    Lines calls = StandInCalls();
    // The calls after the join command are left out, since background work adds its own and their
    // order is not fixed. The +1 keeps the join command itself as the last entry.
    Lines road(calls.begin(),
               std::find(calls.begin(), calls.end(),
                         "/usr/kest/bin/net ads join -U admin -s /usr/kest/etc/smb.ads") +
                   1);
    // The order matters: the realm has to be known before the clock can be set from its
    // controller, and Kerberos refuses a login when the clocks are too far apart, so the time sync
    // precedes kinit.
    EXPECT_EQ(
        road,
        (Lines{"/usr/kest/bin/net ads info -w 10.0.0.5", "/usr/kest/bin/net ads info -S 10.0.0.5",
               "/usr/kest/bin/net lookup ldap CORP.EXAMPLE", "/usr/kest/bin/nmblookup -A 10.0.0.5",
               "/usr/kest/bin/kestsyncdctime CORP.EXAMPLE",
               "/usr/kest/sbin/kinit admin@CORP.EXAMPLE",
               "/usr/kest/bin/net ads join -U admin -s /usr/kest/etc/smb.ads"}));

    // The lists come from a detached process, so what follows can be read only after it has ended.
    ASSERT_TRUE(ListsFetched());
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/domain_list"), "CORP\nSUB\n");
    // Both names are asked for in another case than the expected accounts have, which shows that
    // the lookup ignores case.
    EXPECT_TRUE(UserListed("sub\\CAROL"));
    EXPECT_TRUE(UserListed("corp\\ALICE"));
    // The account the lists are fetched with is stored, and the tdb backup runs.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/usr/kest/bin/net setauthuser -U admin"),
              calls.end());
    ASSERT_TRUE(WaitFor([] {
        Lines done = RcScriptRuns();
        return std::find(done.begin(), done.end(), "S80samba.sh bkptdb") != done.end();
    }));
    // The tools that were given input got the password as one line on it, so none of them needed
    // it on a command line.
    for (const ToolInput &input : DomainToolInputs()) {
        EXPECT_EQ(input.input, std::string(kPassword) + "\n") << input.command;
    }
    EXPECT_EQ(PlacesHolding(kPassword), Lines{});
}

// Listen() is not called, so connections to port 445 are refused. The join must fail, put the old
// files back and leave Samba running as it was.
TEST_F(DomainJoin, AControllerWithoutItsSmbPortFailsTheJoin)
{
    WriteFile("/usr/kest/etc/private/workgroup", "Workgroup: OLD\n");
    // User and group lists from an earlier domain. They are expected to be deleted by the failed
    // join, while the workgroup file gets its old text back.
    WriteFile("/usr/kest/etc/private/domain_user", "");
    WriteFile("/usr/kest/etc/private/domain_group", "");
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    Lines runs = RcScriptRunsDuring([&] { EXPECT_EQ(KESTWinJoin1(&record), -1); });
    EXPECT_EQ(runs, Lines{}) << "Samba was not touched";
    EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf());
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/workgroup"), "Workgroup: OLD\n");
    EXPECT_FALSE(Exists("/usr/kest/etc/private/domain_user"));
    EXPECT_FALSE(Exists("/usr/kest/etc/private/domain_group"));
    EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"),
              "445/tcp is unreachable for DC. Please check the network and firewall settings.");
    // The %d in the pattern matches whatever number was logged, so the expectation does not depend
    // on the position in the source.
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "kest_win_join1.cpp:%d 445/tcp for DC [dc1.corp.example] is unreachable. "
                   "Please check your network or firewall settings."));
    // The controller test is started in the background after the failure, so its call may be
    // recorded only after KESTWinJoin1 has returned.
    ASSERT_TRUE(WaitFor([] {
        Lines calls = StandInCalls();
        return std::find(calls.begin(), calls.end(),
                         "/usr/kest/bin/kestdctest CORP CORP.EXAMPLE") != calls.end();
    }));
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "domainjoined"), "(absent)");
    EXPECT_EQ(PluginRuns(), Lines{});
    EXPECT_EQ(PlacesHolding(kPassword), Lines{});
}

TEST_F(DomainJoin, WithoutARealmAnNt4DomainIsJoined)
{
    Listen();
    // With no realm to report, the tools describe a domain without Active Directory. They have to
    // be installed again, because SetUp installed them with the realm.
    domain.realm = "";
    domain.dcName = "10.0.0.5";
    InstallTools();
    WINI_JOIN_INFO record = Record(1, "corp", "admin", kPassword, "10.0.0.5");
    ASSERT_EQ(KESTWinJoin1(&record), 0);
    Lines keys;
    for (const char *key :
         {"security", "realm", "workgroup", "password server", "client NTLMv2 auth"}) {
        keys.push_back(GlobalValue(kSmbConf, key));
    }
    // In this mode security is "domain" rather than "ads", the realm is the placeholder "*" and
    // NTLMv2 is turned off.
    EXPECT_EQ(keys, (Lines{"domain", "*", "CORP", "10.0.0.5", "no"}));
    EXPECT_TRUE(TestparmAccepts(kSmbConf));
    Lines calls = StandInCalls();
    // Kerberos needs a realm, so not a single kinit may have run.
    EXPECT_EQ(std::count_if(
                  calls.begin(), calls.end(),
                  [](const std::string &call) { return call.find("kinit") != std::string::npos; }),
              0);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/usr/kest/bin/net lookup dc CORP"),
              calls.end());
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/pdc_ip"), "10.0.0.5\n");
    // The last configuration given to a join command must carry the same values that end up in
    // smb.conf.
    EXPECT_EQ(JoinConfigurations().back(),
              "[global]\nsecurity=domain\nworkgroup=CORP\nrealm=*\n"
              "client NTLMv2 auth=no\npassword server=10.0.0.5\n");
    EXPECT_EQ(PluginRuns(), Lines{"join-hook --post TYPE=domain DOMAIN=CORP RESULT=0"});
    ASSERT_TRUE(ListsFetched());
    // The trusted domain SUB is still set up in `domain`, yet the list holds the joined domain
    // alone.
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/domain_list"), "CORP\n");
}

// The password fails the Kerberos login first, and winstate_func keeps that failure although the
// later "net rpc join" fails too.
TEST_F(DomainJoin, ABadAccountFailsBothJoinsAndRestores)
{
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", "wrong", "10.0.0.5");
    EXPECT_EQ(KESTWinJoin1(&record), -1);
    EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf());
    EXPECT_EQ(SettingValue(kState, "winstate_func"), "WINIDoKrb5Login");
    EXPECT_EQ(SettingValue(kState, "winstate_error"),
              "kinit: Password incorrect while getting initial credentials");
    // A failed Active Directory join does not end the attempt: the NT4 way is tried with the same
    // account before KESTWinJoin1 gives up.
    Lines calls = StandInCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "/usr/kest/bin/net rpc join -U admin -s /usr/kest/etc/smb.ads"),
              calls.end());
    ASSERT_TRUE(WaitFor([] {
        Lines now = StandInCalls();
        return std::find(now.begin(), now.end(), "/usr/kest/bin/kestdctest CORP CORP.EXAMPLE") !=
               now.end();
    }));
    // There was no workgroup file before the join, so restoring means that there is none
    // afterwards.
    EXPECT_FALSE(Exists("/usr/kest/etc/private/workgroup"));
}

TEST_F(DomainJoin, AnotherClientsNameInDnsIsOnlyLogged)
{
    // No record gives 0, a record with the appliance's own eth0 address gives 0, and a record with
    // a foreign address gives 1.
    const struct {
        const char *hosts;
        int result;
    } cases[] = {
        {"", 0},
        {"10.0.0.2\tKEST.CORP.EXAMPLE\n", 0},
        {"10.9.9.9\tKEST.CORP.EXAMPLE\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hosts);
        // The file is written whole for each case, so no record of the case before remains. The
        // foreign record of the last case stays in place for the join below.
        WriteFile("/etc/hosts",
                  std::string("127.0.0.1\tlocalhost\n10.0.0.5\tdc1.corp.example\n") + c.hosts);
        EXPECT_EQ(CheckDNSHostConflict("CORP.EXAMPLE"), c.result);
    }
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "check_dns_host_conflict.cpp:%d DNS server exist [KEST.CORP.EXAMPLE] record, "
                   "but it seems like an another client"));
    // ... and the join goes on.
    Listen();
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    EXPECT_EQ(KESTWinJoin1(&record), 0);
    ASSERT_TRUE(ListsFetched());
}

TEST_F(DomainJoin, AHostNamedAsTheDomainCannotJoin)
{
    // The host is "corp" and the domain's NetBIOS name "CORP": the two must be taken as equal
    // although their case differs.
    WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n\tnetbios name=corp\n");
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    EXPECT_EQ(KESTWinJoin1(&record), -1);
    // Each way of joining makes the check for itself and reports under its own key, so the refusal
    // stands there twice.
    EXPECT_EQ(SettingValue(kState, "WINIAdsJoin"), "Invalid workgroup name.");
    EXPECT_EQ(SettingValue(kState, "WININt4Join"), "Invalid workgroup name.");
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "wini_check_host_name_conflict.cpp:%d DS HostName [corp] is the same as DC "
                   "netbios name [CORP]"));
}

TEST_F(DomainJoin, KeepSambaStopsItForAJoinAndLeavesItAloneForALeave)
{
    Listen();
    WINI_JOIN_INFO join = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    // For a join the flag suppresses the start but not the stop, so the caller has to start Samba
    // itself.
    join.keepSamba = 1;
    EXPECT_EQ(SambaSwitched([&] { ASSERT_EQ(KESTWinJoin1(&join), 0); }), Lines{"S80samba.sh stop"});
    ASSERT_TRUE(ListsFetched());

    WINI_JOIN_INFO leave = Record(0, "WorkGroup", "", "");
    leave.keepSamba = 1;
    // Unlike for the join, the unfiltered list of runs is used: the leave may not run the rc
    // script at all, not even for a tdb backup.
    EXPECT_EQ(RcScriptRunsDuring([&] { ASSERT_EQ(KESTWinJoin1(&leave), 0); }), Lines{});
    EXPECT_EQ(GlobalValue(kSmbConf, "security"), "user");
    // The name was given as "WorkGroup" and is stored in upper case.
    EXPECT_EQ(GlobalValue(kSmbConf, "workgroup"), "WORKGROUP");
    EXPECT_EQ(GlobalValue(kSmbConf, "realm"), "*");
    EXPECT_EQ(GlobalValue(kSmbConf, "password server"), "(absent)");
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\nshadow: files\ngroup: files\n");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "domainjoined"), "no");
    // The leave hook gets the domain that is being left, not the workgroup that replaces it.
    EXPECT_EQ(PluginRuns(), (Lines{"join-hook --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0",
                                   "leave-hook --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0"}));
}

TEST_F(DomainJoin, ALeaveToAnInvalidNameChangesNothing)
{
    for (const char *name : {"WORK:GROUP", "WORK[GROUP", "a/b", "x,y"}) {
        SCOPED_TRACE(name);
        // All the names give the same message, so the state of the case before must be removed or
        // it could pass for this one's.
        unlink(kState.c_str());
        WINI_JOIN_INFO leave = Record(0, name, "", "");
        EXPECT_EQ(RcScriptRunsDuring([&] { EXPECT_EQ(KESTWinJoin1(&leave), -1); }), Lines{});
        EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"), "Invalid workgroup name.");
        EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf());
    }
    // The names above may have left a backup behind. It is removed so that the check below speaks
    // for the control character alone.
    unlink("/usr/kest/etc/smb.conf.bak");
    // A newline is caught by an earlier check than the characters above, which shows in the other
    // message and in the missing backup.
    WINI_JOIN_INFO control = Record(0, "WORK\nGROUP", "", "");
    EXPECT_EQ(KESTWinJoin1(&control), -1);
    EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"), "Error System.");
    EXPECT_FALSE(Exists("/usr/kest/etc/smb.conf.bak")) << "refused before the backup";
    EXPECT_EQ(KESTWinJoin1(nullptr), -1);
}

TEST_F(DomainJoin, JoinTextsThatWouldBreakTheFilesAreRefusedFirst)
{
    // Each text could change the structure of a configuration file: a bracket can end a section
    // name early, and "\n[x]" in the DC list would open a section of its own.
    const struct {
        const char *name;
        WINI_JOIN_INFO record;
    } cases[] = {
        {"a bracket in the domain", Record(1, "corp]example", "admin", kPassword, "10.0.0.5")},
        {"a newline in a DC", Record(1, "corp.example", "admin", kPassword, "10.0.0.5\n[x]")},
        {"a bracket in the realm",
         [] {
             WINI_JOIN_INFO r = Record(1, "corp.example", "admin", kPassword);
             // Record() takes no realm, so it is written into the record's own array here.
             snprintf(r.szRealm, sizeof r.szRealm, "CORP]");
             return r;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal has to come before the first tool is started, not merely before smb.conf is
        // changed.
        EXPECT_EQ(StandInCallsDuring([&] { EXPECT_EQ(KESTWinJoin1(&c.record), -1); }), Lines{});
        EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"), "Error System.");
        EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf());
    }
}

TEST_F(DomainJoin, TheFirstErrorSurvivesALaterSuccess)
{
    // Plants an error as if an earlier step had failed. The successful join writes its own key but
    // must leave the winstate pair alone.
    WINIState1Set("WINIWorkgroup", "Can't get domain workgroup.");
    Listen();
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    ASSERT_EQ(KESTWinJoin1(&record), 0);
    EXPECT_EQ(SettingValue(kState, "KESTWinJoin1"), "success");
    EXPECT_EQ(SettingValue(kState, "winstate_func"), "WINIWorkgroup");
    EXPECT_EQ(SettingValue(kState, "winstate_error"), "Can't get domain workgroup.");
    ASSERT_TRUE(ListsFetched());
}

TEST_F(DomainJoin, OnlyARealFetchersGroupIsStopped)
{
    Listen();
    // A genuine group leader, so the shape of the pid file is all that can save it. The cases name
    // it through a symbolic link, a file of another owner and a file with a second hard link.
    GroupLeader leader;
    // A process that leads no group and records the signals it gets. A pid file in proper form
    // names it, and it must still receive none.
    NamedProcess unrelated(KEST_BIN_DIR "/kest-signal-recorder");
    // The numbers 0 and 1 matter because kill gives them a wider meaning: 0 reaches the caller's
    // own group, and -1, the negation of 1, reaches every process it may signal.
    const struct {
        const char *name;
        std::function<void()> userPid;
        std::function<void()> groupPid;
    } cases[] = {
        {"init and no process", [] { WriteFile("/tmp/domain_user.pid", "1\n"); },
         [] { WriteFile("/tmp/domain_group.pid", "0\n"); }},
        {"a link and another user's file",
         [&] {
             WriteFile("/tmp/leader.pid", std::to_string(leader.Pid()) + "\n");
             symlink("/tmp/leader.pid", "/tmp/domain_user.pid");
         },
         [&] {
             WriteFile("/tmp/domain_group.pid", std::to_string(leader.Pid()) + "\n");
             chown("/tmp/domain_group.pid", 65534, 65534);
         }},
        {"a second name of root's pid file",
         [&] {
             WriteFile("/tmp/leader.pid", std::to_string(leader.Pid()) + "\n");
             link("/tmp/leader.pid", "/tmp/domain_user.pid");
         },
         [] { WriteFile("/tmp/domain_group.pid", "garbage\n"); }},
        {"a process that leads no group",
         [&] { WriteFile("/tmp/domain_user.pid", std::to_string(unrelated.Pid()) + "\n"); },
         [] { WriteFile("/tmp/domain_group.pid", "garbage\n"); }},
    };
    // The cases depend on the wait at the end of each round: symlink and link fail on a name that
    // exists, so the pid files of one case must be gone before the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.userPid();
        c.groupPid();
        WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
        ASSERT_EQ(KESTWinJoin1(&record), 0);
        EXPECT_TRUE(leader.Alive());
        EXPECT_EQ(unrelated.TakeSignals(), Lines{});
        // The files are gone, so the join's own fetch could start.
        ASSERT_TRUE(ListsFetched());
    }

    // A fetch that is still listing (with the stored account) is stopped
    // with its whole group.
    domain.failures = {{"net ads user -S 10.0.0.5 -U admin", 1, 0, "", 60000}};
    InstallTools();
    // With the old database gone, the user found at the end can only come from a fetch made after
    // this point.
    unlink(WINI_DOMAIN_USER_DB);
    // The joins above have already recorded the same command, so the search below starts behind
    // the calls known now.
    size_t before = StandInCalls().size();
    ASSERT_EQ(WINIDomainUserListRefresh(1), 0);
    ASSERT_TRUE(WaitFor([before] {
        Lines calls = StandInCalls();
        return std::find(calls.begin() + static_cast<long>(before), calls.end(),
                         "/usr/kest/bin/net ads user -S 10.0.0.5 -U admin") != calls.end();
    }));
    // The pid is read while the listing hangs, since the file disappears when the fetcher ends.
    int fetcher = QLIBCProcPidFileRead("/tmp/domain_user.pid");
    ASSERT_GT(fetcher, 1);
    auto start = std::chrono::steady_clock::now();
    WINI_JOIN_INFO record = Record(1, "corp.example", "admin", kPassword, "10.0.0.5");
    ASSERT_EQ(KESTWinJoin1(&record), 0);
    // Well short of the listing's minute: the join stopped it rather than
    // waiting it out, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(ProcessGone(fetcher));
    // The text holds NULs between its words, as /proc shows them, so its length comes from sizeof.
    // The -1 drops the literal's own terminator.
    const char listing[] = "/usr/kest/bin/net\0ads\0user";
    EXPECT_EQ(ProcessesRunning(std::string(listing, sizeof listing - 1)), 0)
        << "its listing went with it";
    ASSERT_TRUE(ListsFetched());
    EXPECT_TRUE(UserListed("corp\\BOB"));
}

using JoinFiles = DomainAppliance;

// A function without arguments, as RunStepCutAt needs for its step. The leave is used because it
// makes the same backups without needing a controller, and keepSamba keeps the rc script out of
// it.
int LeaveKeepingSamba()
{
    WINI_JOIN_INFO leave = Record(0, "WORKGROUP", "", "");
    leave.keepSamba = 1;
    return KESTWinJoin1(&leave);
}

// The restore renames the backups over the files the join changed: each is
// whole and on the medium before the join goes on, or a power cut after the
// restore could leave smb.conf cut short.
TEST_F(JoinFiles, TheBackupsAreWholeAndSyncedBeforeTheJoinGoesOn)
{
    // Longer than the state file written before the backup.
    std::string shares;
    for (int i = 0; shares.size() < 4096; ++i) {
        shares +=
            "[share" + std::to_string(i) + "]\n\tpath=/volume1/share" + std::to_string(i) + "\n";
    }
    const std::string smbConf = WorkgroupSmbConf() + shares;
    WriteFile(kSmbConf, smbConf);
    // The step runs in a child that is ended by a signal at the cut of 1024. With smb.conf longer
    // than 4096 bytes the cut falls into the writing of its backup.
    EXPECT_TRUE(WIFSIGNALED(RunStepCutAt(LeaveKeepingSamba, 1024)))
        << "the cut came before the backup was written";
    EXPECT_EQ(ReadFile(kSmbConf), smbConf);
    EXPECT_FALSE(Exists("/usr/kest/etc/smb.conf.bak")) << "no backup cut short";

    // Now the backup is written in full but cannot be synced. The leave must treat that like a
    // failed write: return -1, keep smb.conf and remove the backup.
    ASSERT_EQ(kest::syncsim::FailSyncs(kSmbConf, EIO, kest::syncsim::SyncScope::kFiles), 0);
    Lines runs = RcScriptRunsDuring([] { EXPECT_EQ(LeaveKeepingSamba(), -1); });
    // An error of 0 turns the failing off again, so the leave below runs with working syncs.
    ASSERT_EQ(kest::syncsim::FailSyncs(kSmbConf, 0), 0);
    EXPECT_EQ(runs, Lines{});
    EXPECT_TRUE(SyslogLike(LOG_ERR, "Backup(%d) backup files failed\n"));
    EXPECT_EQ(ReadFile(kSmbConf), smbConf);
    EXPECT_FALSE(Exists("/usr/kest/etc/smb.conf.bak"));

    ASSERT_EQ(LeaveKeepingSamba(), 0);
    EXPECT_EQ(ReadFile("/usr/kest/etc/smb.conf.bak"), smbConf);
}

// JoinFiles is the plain appliance without devices or hooks. Failing folder syncs must not stop
// the restore: the renames and the removal take place, and the log says for each folder that they
// may not last.
TEST_F(JoinFiles, TheRestoreSaysWhenWhatItPutBackIsNotDurable)
{
    WriteFile(kSmbConf, "[global]\n\tsecurity=ads\n");
    WriteFile("/usr/kest/etc/smb.conf.bak", WorkgroupSmbConf());
    WriteFile(std::string(kPrivate) + "/workgroup", "Workgroup: CORP\n");
    WriteFile(std::string(kPrivate) + "/workgroup.bak", "Workgroup: OLD\n");
    // A user list has no backup to come back from, so the restore deletes it.
    WriteFile(std::string(kPrivate) + "/domain_user", "alice\n");
    ASSERT_EQ(kest::syncsim::FailSyncs(kPrivate, EIO, kest::syncsim::SyncScope::kFolders), 0);
    WINIJoinRestore();
    ASSERT_EQ(kest::syncsim::FailSyncs(kPrivate, 0), 0);
    EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf());
    EXPECT_EQ(ReadFile(std::string(kPrivate) + "/workgroup"), "Workgroup: OLD\n");
    EXPECT_FALSE(Exists(std::string(kPrivate) + "/domain_user"));
    for (const char *folder : {"/usr/kest/etc", "/usr/kest/etc/private"}) {
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("wini_join_restore.cpp:%d fail to sync ") +
                                            folder + " [Input/output error]"))
            << folder;
    }
}

}  // namespace

}  // namespace kest::test
