// Samba's [global] membership, the join configuration and command, the
// Kerberos login and krb5.conf, and the "domainjoined" setting.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "services/sandboxed/domain_appliance.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/stand-ins/standin_calls.h"
#include "support/harness/syslog_capture.h"
#include "wini.h"

namespace kest::test {

namespace {

using Lines = std::vector<std::string>;

// The tests read this file back through SettingValue: WINIState1Set writes it directly, and the
// join and login calls record the message of a failure there.
const std::string kState = "/var/log/winlock.state";

// A working copy as the join makes it.
struct Copy {
    // A join of 1 describes entering a domain and 0 describes leaving one, as in
    // Copy(0).Domain("HOME").
    explicit Copy(int join = 1)
    {
        // Clearing comes first because it would wipe the values set below. It also leaves szRealm,
        // szWorkgroup and szDCList as empty strings, which is what a case means when it does not
        // call their setters.
        memset(&info, 0, sizeof info);
        info.join = join;
        info.szDomain = "CORP.EXAMPLE";
        info.szUser = "admin";
        info.szPassword = "Pa55-w0rd!";
    }
    // The text is copied into the fixed array, cut to fit and terminated. Returning *this lets a
    // table row chain setters on a temporary, and the finished struct is then copied out before
    // that temporary dies.
    Copy &Realm(const char *realm)
    {
        snprintf(info.szRealm, sizeof info.szRealm, "%s", realm);
        return *this;
    }
    Copy &Workgroup(const char *workgroup)
    {
        snprintf(info.szWorkgroup, sizeof info.szWorkgroup, "%s", workgroup);
        return *this;
    }
    Copy &Dcs(const char *dcs)
    {
        snprintf(info.szDCList, sizeof info.szDCList, "%s", dcs);
        return *this;
    }
    // Unlike the array setters, this keeps only the pointer, so the string must outlive the Copy
    // and everything copied from it. The string literals used here do.
    Copy &Domain(const char *name)
    {
        info.szDomain = name;
        return *this;
    }
    // The pointer leads into this object, so it is good only while the Copy lives and sees later
    // changes to info.
    const WINI_JOIN_INFO *Get() const { return &info; }
    WINI_JOIN_INFO info;
};

class SambaDomain : public DomainAppliance {};

// The security value picks which key names the domain. With "ads" it is the realm, with "domain"
// the workgroup, and both count as membership. Other values give the workgroup and no membership,
// and that includes "ADS", since the comparison is case-sensitive. A missing security, or a
// missing key that it calls for, gives -1.
TEST_F(SambaDomain, TheMembershipIsReadFromGlobal)
{
    const struct {
        const char *global;
        int result;
        const char *name;
        int member;
    } cases[] = {
        {"\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n", 0, "CORP.EXAMPLE", 1},
        {"\tsecurity=domain\n\trealm=*\n\tworkgroup=CORP\n", 0, "CORP", 1},
        {"\tsecurity=user\n\tworkgroup=WORKGROUP\n", 0, "WORKGROUP", 0},
        {"\tsecurity=ADS\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n", 0, "CORP", 0},
        {"\tsecurity=ads\n\tworkgroup=CORP\n", -1, "", 0},
        {"\tsecurity=user\n", -1, "", 0},
        {"\tworkgroup=CORP\n", -1, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.global);
        // The share section carries its own security=ads to show that it is not read as a global
        // key. The last case has no security in [global] and must still give -1.
        WriteFile(kSmbConf, std::string("[global]\n") + c.global + "[share]\n\tsecurity=ads\n");
        // The outputs start with values no case expects, so a failed query has to empty the name
        // itself. With "stale" left in place, the comparison with "" would fail.
        char name[64] = "stale";
        int member = -1;
        int samba = -1;
        EXPECT_EQ(WINIQuery1(name, sizeof name, &member, &samba), c.result);
        EXPECT_STREQ(name, c.name);
        if (c.result == 0) {
            EXPECT_EQ(member, c.member);
            EXPECT_EQ(samba, 1);
        }
    }
    // Eight bytes hold seven characters and the terminator, so CORP.EXAMPLE comes back as CORP.EX
    // and the call still returns 0. The last output may be null when the caller does not want it.
    char name[8];
    int member;
    WriteFile(kSmbConf, "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE\n");
    ASSERT_EQ(WINIQuery1(name, sizeof name, &member, nullptr), 0);
    EXPECT_STREQ(name, "CORP.EX");
    // The first "security" of the whole file.
    EXPECT_EQ(WINIIsSecurityAds(), 1);
    // Here "user" comes first and the later "ads" in [x] must not count, so the answer is 0.
    WriteFile(kSmbConf, "[global]\n\tsecurity=user\n[x]\n\tsecurity=ads\n");
    EXPECT_EQ(WINIIsSecurityAds(), 0);
}

// Each rewrite has to set the keys of the new membership and also remove those left by the old
// one. For example, joining with signing from the NT4 text, with no controllers given, drops both
// "password server" and "client NTLMv2 auth".
TEST_F(SambaDomain, GlobalIsRewrittenForEachMembership)
{
    const std::string member =
        "[global]\n\tworkgroup=CORP\n\trealm=CORP.EXAMPLE\n\tsecurity=ads\n"
        "\tpassword server=10.0.0.5\n\tclient ldap sasl wrapping=sign\n"
        "[public]\n\tpath=/volume1/public\n";
    const std::string nt4 =
        "[global]\n\tworkgroup=CORP\n\trealm=*\n\tsecurity=domain\n"
        "\tclient NTLMv2 auth=no\n\tpassword server=10.0.0.5\n";
    // When leaving, the result depends on the membership found in the file. Leaving "ads" resets
    // the realm to "*" and leaving "domain" keeps it, and both drop "password server". With
    // security=user already set, realm and "password server" stay, and the workgroup becomes
    // szDomain in all three cases.
    const struct {
        const char *name;
        std::string before;
        Copy copy;
        int ads;
        int signing;
        Lines
            keys;  // security, realm, workgroup, password server, client NTLMv2 auth, sasl wrapping
    } cases[] = {
        {"an Active Directory join",
         WorkgroupSmbConf(),
         Copy().Realm("CORP.EXAMPLE").Workgroup("CORP").Dcs("10.0.0.5"),
         1,
         0,
         {"ads", "CORP.EXAMPLE", "CORP", "10.0.0.5", "(absent)", "(absent)"}},
        {"with signing",
         nt4,
         Copy().Realm("CORP.EXAMPLE").Workgroup("CORP"),
         1,
         1,
         {"ads", "CORP.EXAMPLE", "CORP", "(absent)", "(absent)", "sign"}},
        {"an NT4 join",
         member,
         Copy().Domain("CORP"),
         0,
         0,
         {"domain", "*", "CORP", "(absent)", "no", "(absent)"}},
        {"leaving Active Directory",
         member,
         Copy(0).Domain("WORKGROUP"),
         0,
         0,
         {"user", "*", "WORKGROUP", "(absent)", "(absent)", "(absent)"}},
        {"leaving an NT4 domain",
         "[global]\n\tworkgroup=CORP\n\trealm=KEEP\n\tsecurity=domain\n"
         "\tclient NTLMv2 auth=no\n\tpassword server=10.0.0.5\n",
         Copy(0).Domain("HOME"),
         0,
         0,
         {"user", "KEEP", "HOME", "(absent)", "(absent)", "(absent)"}},
        {"leaving while no member",
         "[global]\n\tworkgroup=OLD\n\trealm=R\n\tsecurity=user\n"
         "\tpassword server=10.0.0.5\n",
         Copy(0).Domain("HOME"),
         0,
         0,
         {"user", "R", "HOME", "10.0.0.5", "(absent)", "(absent)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kSmbConf, c.before);
        ASSERT_EQ(ErrWINISmbConfModify1(c.copy.Get(), c.ads, c.signing), 0);
        Lines keys;
        // The order of these keys must match the order of the expected values in each row, because
        // the two lists are compared by position. A key missing from [global] reads as "(absent)".
        for (const char *key : {"security", "realm", "workgroup", "password server",
                                "client NTLMv2 auth", "client ldap sasl wrapping"}) {
            keys.push_back(GlobalValue(kSmbConf, key));
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(TestparmAccepts(kSmbConf));
        // An exclusive lock can be had only if the rewrite has let go of its own, so this catches
        // a lock left held on return.
        EXPECT_TRUE(LockFree("lock_smb", LOCK_EX));
    }
    // This reads the file left by the last case, whose domain is HOME. A case added at the end of
    // the table would change what has to be looked for here.
    EXPECT_NE(ReadFile(kSmbConf).find("\tworkgroup=HOME\n"), std::string::npos)
        << "lines as \\t%s=%s\\n";
}

TEST_F(SambaDomain, AnEmptyWorkgroupIsTakenFromTheWorkgroupFile)
{
    Copy copy = Copy().Realm("CORP.EXAMPLE");
    // Having no workgroup is not reported as an error: the call returns 0 and the file stays as it
    // was. A caller cannot tell from the result alone that the keys were written.
    ASSERT_EQ(ErrWINISmbConfModify1(copy.Get(), 1, 0), 0);
    EXPECT_EQ(ReadFile(kSmbConf), WorkgroupSmbConf()) << "no workgroup to be had: nothing written";
    WriteFile("/usr/kest/etc/private/workgroup", "Workgroup: CORP\n");
    ASSERT_EQ(ErrWINISmbConfModify1(copy.Get(), 1, 0), 0);
    EXPECT_EQ(GlobalValue(kSmbConf, "workgroup"), "CORP");
    EXPECT_EQ(GlobalValue(kSmbConf, "security"), "ads");
}

// The rewrite runs twice because a comment line copied out wrongly may only show up as a duplicate
// or a changed line on the next pass.
TEST_F(SambaDomain, CommentedKeysStayCommentsOnce)
{
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n#\tguest ok=yes\n;realm=OLD\n");
    Copy copy = Copy().Realm("CORP.EXAMPLE").Workgroup("CORP");
    ASSERT_EQ(ErrWINISmbConfModify1(copy.Get(), 1, 0), 0);
    ASSERT_EQ(ErrWINISmbConfModify1(copy.Get(), 1, 0), 0);
    std::string conf = ReadFile(kSmbConf);
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is gone, so the next check is needed to prove that the line is still there.
    EXPECT_EQ(conf.find("guest ok"), conf.rfind("guest ok"));
    EXPECT_NE(conf.find("#\tguest ok=yes\n"), std::string::npos);
    EXPECT_EQ(conf.find("\t#"), std::string::npos) << conf;
    // The commented ";realm=OLD" must not be taken for the realm key, so the new value has to
    // stand on a line of its own.
    EXPECT_EQ(GlobalValue(kSmbConf, "realm"), "CORP.EXAMPLE");
}

// Values are refused if they could break the file's structure. The realm "CORP]\n[x", for
// instance, would end its line and open a new section. The bad realm and the bad DC come without a
// workgroup, yet must give -1 and not the 0 of a missing workgroup.
TEST_F(SambaDomain, AFailedRewriteChangesNothingAndFreesTheLock)
{
    const struct {
        const char *name;
        std::string before;
        Copy copy;
    } cases[] = {
        {"no security", "[global]\n\tworkgroup=CORP\n", Copy().Realm("CORP.EXAMPLE")},
        {"no global", "[public]\n\tpath=/volume1\n", Copy().Realm("CORP.EXAMPLE")},
        {"a realm that opens a section", WorkgroupSmbConf(), Copy().Realm("CORP]\n[x")},
        {"a workgroup with a bracket", WorkgroupSmbConf(),
         Copy().Realm("CORP.EXAMPLE").Workgroup("[CORP")},
        {"a DC with a tab", WorkgroupSmbConf(), Copy().Realm("CORP.EXAMPLE").Dcs("10.0.0.5\t")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kSmbConf, c.before);
        EXPECT_EQ(ErrWINISmbConfModify1(c.copy.Get(), 1, 0), -1);
        EXPECT_EQ(ReadFile(kSmbConf), c.before);
        EXPECT_TRUE(LockFree("lock_smb", LOCK_EX));
    }
}

// The join writes a temporary smb.ads, runs net against it with the password on its input, and
// removes the file afterwards. The table fixes the exact text of that file, including the order of
// its keys, and the one command expected.
TEST_F(SambaDomain, TheJoinConfigurationHoldsTheMembership)
{
    const struct {
        const char *name;
        Copy copy;
        int ads;
        int signing;
        std::string smbAds;
        const char *command;
    } cases[] = {
        {"Active Directory", Copy().Realm("CORP.EXAMPLE").Workgroup("CORP").Dcs("10.0.0.5"), 1, 0,
         "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE\npassword server=10.0.0.5\n",
         "/usr/kest/bin/net ads join -U admin -s /usr/kest/etc/smb.ads"},
        {"Active Directory with signing", Copy().Realm("CORP.EXAMPLE").Workgroup("CORP"), 1, 1,
         "[global]\nsecurity=ads\nworkgroup=CORP\nclient ldap sasl wrapping=sign\nrealm=CORP.EXAMPLE\n",
         "/usr/kest/bin/net ads join -U admin -s /usr/kest/etc/smb.ads"},
        {"NT4", Copy().Workgroup("CORP").Dcs("10.0.0.5"), 0, 0,
         "[global]\nsecurity=domain\nworkgroup=CORP\nrealm=*\nclient NTLMv2 auth=no\npassword server=10.0.0.5\n",
         "/usr/kest/bin/net rpc join -U admin -s /usr/kest/etc/smb.ads"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so that the check of its content below sees the output of this
        // case alone.
        unlink("/usr/kest/etc/private/last_join_info");
        // The recorded configurations pile up over the cases, so each case is measured against the
        // count before it.
        size_t joins = JoinConfigurations().size();
        EXPECT_EQ(StandInCallsDuring([&] {
                      EXPECT_EQ(WINICheckAndJoinDomain(c.copy.Get(), c.ads, c.signing), 0);
                  }),
                  Lines{c.command});
        Lines confs = JoinConfigurations();
        ASSERT_EQ(confs.size(), joins + 1);
        EXPECT_EQ(confs.back(), c.smbAds);
        // The join has already deleted smb.ads, so its recorded text is written to another path
        // for testparm to read.
        WriteFile("/tmp/smb.ads", confs.back());
        EXPECT_TRUE(TestparmAccepts("/tmp/smb.ads"));
        EXPECT_FALSE(Exists("/usr/kest/etc/smb.ads"));
        EXPECT_EQ(DomainToolInputs().back().input, "Pa55-w0rd!\n");
        struct stat st;
        ASSERT_EQ(stat("/usr/kest/etc/private/last_join_info", &st), 0);
        // The mask drops the file type bits and keeps the permission bits, so only owner read and
        // write may be set.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFile("/usr/kest/etc/private/last_join_info"), "Joined domain CORP.\n");
    }
    // The password reaches net through its input, as checked in the loop, and must not turn up
    // anywhere else once the joins are done.
    EXPECT_EQ(PlacesHolding("Pa55-w0rd!"), Lines{});
}

TEST_F(SambaDomain, AFailedJoinIsRetriedWithTheControllersFromTheLast)
{
    domain.dcName = "dc1";
    domain.dcs = {"10.0.0.9", "10.0.0.5"};
    domain.failures = {
        {"net ads join -U admin -s /usr/kest/etc/smb.ads", 1, 1, "Failed to join domain"},
        {"net ads join -U admin -s /usr/kest/etc/smb.ads -S 10.0.0.9", -1, 1,
         "Failed to join domain"}};
    InstallTools();
    Copy copy = Copy().Realm("CORP.EXAMPLE").Workgroup("CORP").Dcs("dc1:389,dc 2,*,10.0.0.9");
    const std::string join = "/usr/kest/bin/net ads join -U admin -s /usr/kest/etc/smb.ads";
    EXPECT_EQ(StandInCallsDuring([&] { EXPECT_EQ(WINICheckAndJoinDomain(copy.Get(), 1, 0), 0); }),
              (Lines{join, join + " -S 10.0.0.9", join + " -S dc1:389"}));
    // Every attempt's output is kept.
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/last_join_info"),
              "Failed to join domain\nFailed to join domain\nJoined domain CORP.\n");

    // No entry left: the join fails, and smb.ads is gone all the same.
    domain.failures = {{"net ads join"}};
    InstallTools();
    Copy nowhere = Copy().Realm("CORP.EXAMPLE").Workgroup("CORP").Dcs("10.0.0.9,bad name");
    EXPECT_EQ(
        StandInCallsDuring([&] { EXPECT_EQ(WINICheckAndJoinDomain(nowhere.Get(), 1, 0), -1); }),
        (Lines{join, join + " -S 10.0.0.9"}));
    EXPECT_FALSE(Exists("/usr/kest/etc/smb.ads"));
    EXPECT_EQ(SettingValue(kState, "WINICheckAndJoinDomain"), "join domain fail");
    // An NT4 join is not retried.
    Copy nt4 = Copy().Workgroup("CORP").Dcs("10.0.0.5");
    // The copy does list a controller, so the single expected command shows that it is the NT4
    // join, not an empty list, that rules out a retry.
    domain.failures = {{"net rpc join"}};
    InstallTools();
    EXPECT_EQ(StandInCallsDuring([&] { EXPECT_EQ(WINICheckAndJoinDomain(nt4.Get(), 0, 0), -1); }),
              Lines{"/usr/kest/bin/net rpc join -U admin -s /usr/kest/etc/smb.ads"});
}

// A listed port is cut off, so dc1:389 becomes kdc=dc1, and "*" is skipped, but "dc 2" is kept
// here although the join skips it. DNS lookup is turned off only when addresses are in use, this
// is not the first attempt and at least one KDC was listed. Otherwise Kerberos would have no way
// to find a KDC.
TEST_F(SambaDomain, Krb5ConfListsTheKdcsOfEachAttempt)
{
    const struct {
        const char *dcs;
        int useAddresses;
        int first;
        Lines profile;
    } cases[] = {
        {"dc1:389,*,dc 2,10.0.0.9",
         1,
         1,
         {"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1", "kdc=dc1", "kdc=dc 2", "kdc=10.0.0.9"}},
        {"dc1:389,*,dc 2,10.0.0.9",
         1,
         0,
         {"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=0", "kdc=dc1", "kdc=dc 2", "kdc=10.0.0.9"}},
        {"dc1:389,10.0.0.9", 0, 0, {"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1"}},
        {"*", 1, 0, {"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1"}},
        {"", 1, 0, {"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dcs) + " " + std::to_string(c.useAddresses) +
                     std::to_string(c.first));
        Copy copy = Copy().Realm("CORP.EXAMPLE").Dcs(c.dcs);
        // Success is 1 here, unlike the 0 returned by the join and login calls.
        ASSERT_EQ(WINICreateKrb5Conf(copy.Get(), c.useAddresses, c.first), 1);
        EXPECT_EQ(Krb5Profile("/etc/krb5.conf"), c.profile);
    }
    // The last case has an empty list, so the realm block is written with nothing in it and DNS
    // lookup stays on.
    EXPECT_EQ(ReadFile("/etc/krb5.conf"),
              "[libdefaults]\n\tdefault_realm = CORP.EXAMPLE\n"
              "\tdns_lookup_realm = true\n\tdns_lookup_kdc = true\n\n"
              "[realms]\n\tCORP.EXAMPLE = {\n\t}\n");
}

TEST_F(SambaDomain, TheKerberosLoginRetriesWithTheListedKdcsOnly)
{
    // Only the first kinit fails, so the login needs exactly two attempts. Each one syncs the
    // clock before kinit runs, as Kerberos rejects tickets when clocks differ too much.
    domain.failures = {{"kinit", 1, 1, "kinit: Cannot contact any KDC for realm 'CORP.EXAMPLE'"}};
    InstallTools();
    Copy copy = Copy().Realm("CORP.EXAMPLE").Dcs("dc1:389,*,10.0.0.9");
    const Lines attempt = {"/usr/kest/bin/kestsyncdctime CORP.EXAMPLE",
                           "/usr/kest/sbin/kinit admin@CORP.EXAMPLE"};
    EXPECT_EQ(StandInCallsDuring([&] { EXPECT_EQ(WINIDoKrb5Login(copy.Get(), 1), 0); }),
              (Lines{attempt[0], attempt[1], attempt[0], attempt[1]}));
    Lines confs = Krb5Configurations();
    ASSERT_EQ(confs.size(), 2u);
    // Each attempt overwrites /etc/krb5.conf, so the recorded texts are saved under separate names
    // to be parsed. They differ only in dns_lookup_kdc, which goes from 1 to 0.
    for (size_t i = 0; i < confs.size(); ++i) {
        WriteFile("/tmp/krb5." + std::to_string(i), confs[i]);
    }
    EXPECT_EQ(Krb5Profile("/tmp/krb5.0"),
              (Lines{"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=1", "kdc=dc1", "kdc=10.0.0.9"}));
    EXPECT_EQ(Krb5Profile("/tmp/krb5.1"),
              (Lines{"default_realm=CORP.EXAMPLE", "dns_lookup_kdc=0", "kdc=dc1", "kdc=10.0.0.9"}));
    for (const ToolInput &input : DomainToolInputs()) {
        EXPECT_EQ(input.input, "Pa55-w0rd!\n");
    }
    EXPECT_TRUE(SyslogLike(LOG_DEBUG, "wini_do_krb5_login.cpp:%d kinit success"));
    EXPECT_EQ(PlacesHolding("Pa55-w0rd!"), Lines{});
}

TEST_F(SambaDomain, AKerberosLoginFailsOnAnErrorLineOrAFailedExit)
{
    // Either sign is enough for failure: an error line counts even with exit status 0, and a
    // failed exit without output is recorded as "kinit exit status 1". With useAddresses set there
    // are two attempts, otherwise one.
    const struct {
        const char *name;
        std::vector<ToolFailure> failures;
        const char *password;
        int useAddresses;
        size_t attempts;
        const char *state;
    } cases[] = {
        {"a wrong password",
         {},
         "wrong",
         0,
         1,
         "kinit: Password incorrect while getting initial credentials"},
        {"a wrong password, retried",
         {},
         "wrong",
         1,
         2,
         "kinit: Password incorrect while getting initial credentials"},
        {"a silent failed exit", {{"kinit", -1, 1, ""}}, "Pa55-w0rd!", 0, 1, "kinit exit status 1"},
        {"an error line and exit 0",
         {{"kinit", -1, 0, "kinit: clock skew"}},
         "Pa55-w0rd!",
         0,
         1,
         "kinit: clock skew"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        domain.failures = c.failures;
        InstallTools();
        // The state file keeps its first error, so it is removed to stop one case from affecting
        // the next.
        unlink(kState.c_str());
        Copy copy = Copy().Realm("CORP.EXAMPLE").Dcs("10.0.0.5");
        copy.info.szPassword = c.password;
        size_t before = Krb5Configurations().size();
        EXPECT_EQ(WINIDoKrb5Login(copy.Get(), c.useAddresses), -1);
        // One krb5.conf is recorded per attempt, so the growth in their number counts the
        // attempts.
        EXPECT_EQ(Krb5Configurations().size(), before + c.attempts);
        EXPECT_EQ(SettingValue(kState, "WINIDoKrb5Login"), c.state);
    }
}

// The groups are prefixed with the workgroup CORP, not the realm, so smb.conf must already
// describe the membership when the setting is turned on. The doubled backslash below is a single
// one in the file.
TEST_F(SambaDomain, TheJoinedSettingAddsTheDomainAdministrators)
{
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n\trealm=CORP.EXAMPLE\n\tsecurity=ads\n");
    ASSERT_EQ(WINISetDomainJoined(1), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "domainjoined"), "yes");
    EXPECT_EQ(GlobalValue(kSmbConf, "admin users"),
              "@CORP\\Enterprise Admins,@CORP\\Domain Admins");
    ASSERT_EQ(WINISetDomainJoined(0), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "domainjoined"), "no");
}

// The steps share one file and build on each other, so their order matters. The first "start" is
// stored but gives way to the workgroup error. The later kinit error is then kept only under its
// own key, and neither "start" nor "success" clears the first error.
TEST_F(SambaDomain, TheStateFileKeepsTheFirstError)
{
    const struct {
        const char *step;
        const char *message;
        const char *func;
        const char *error;
    } steps[] = {
        {"KESTWinJoin1", "start", "KESTWinJoin1", "start"},
        {"WINIWorkgroup", "Can't get domain workgroup.", "WINIWorkgroup",
         "Can't get domain workgroup."},
        {"WINIDoKrb5Login", "kinit: clock skew", "WINIWorkgroup", "Can't get domain workgroup."},
        {"KESTWinJoin1", "start", "WINIWorkgroup", "Can't get domain workgroup."},
        {"KESTWinJoin1", "success", "WINIWorkgroup", "Can't get domain workgroup."},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.step) + "=" + s.message);
        ASSERT_EQ(WINIState1Set(s.step, s.message), 0);
        EXPECT_EQ(SettingValue(kState, s.step), s.message);
        EXPECT_EQ(SettingValue(kState, "winstate_func"), s.func);
        EXPECT_EQ(SettingValue(kState, "winstate_error"), s.error);
    }
    // A stored text that "start" or "success" begins with is no error.
    for (const char *stored : {"", "succ", "st"}) {
        SCOPED_TRACE(stored);
        // This replaces the whole file, so each pass begins with nothing but the stored text under
        // test.
        WriteFile(kState, std::string("winstate_error=") + stored + "\n");
        ASSERT_EQ(WINIState1Set("WININt4Join", "Error System."), 0);
        EXPECT_EQ(SettingValue(kState, "winstate_error"), "Error System.");
    }
    // A null step is refused with -1, and the reason is left in the library's error value, which
    // is read straight away before another call can change it.
    EXPECT_EQ(WINIState1Set(nullptr, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace

}  // namespace kest::test
