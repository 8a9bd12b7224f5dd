// The domain's files under /usr/kest/etc/private/ and their readers, the
// SIDs, the trusted domains and the stored account, against the domain
// tools' stand-in.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "account_lookups.h"
#include "services/sandboxed/domain_appliance.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_calls.h"
#include "support/harness/syslog_capture.h"
#include "wini.h"

namespace kest::test {

namespace {

using Lines = std::vector<std::string>;

const std::string kDomainInfo = "/usr/kest/etc/private/domain_info";
// A named constant rather than a literal in each test, because one table further down keeps
// pointers from its c_str(), which stay valid as long as the string does.
const std::string kAdsMember = "[global]\n\tworkgroup=CORP\n\trealm=CORP.EXAMPLE\n\tsecurity=ads\n";

// Joins the items with commas so that content and order are compared in one string. An empty list
// gives "".
std::string List(const QLIBSZLIST *list)
{
    std::string text;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        text += std::string(i == 0 ? "" : ",") + QLIBCSzListItem(list, i);
    }
    return text;
}

// Adds nothing to the base; it gives these tests a suite name of their own.
class DomainFiles : public DomainAppliance {};

TEST_F(DomainFiles, TheLastControllerCountsForThirtySeconds)
{
    const time_t now = 1700000000;
    SetNow(now);
    // A controller seen 30 seconds ago still counts and gives 1; at 31 it gives 0, yet its name is
    // filled in all the same. A time in the future or no time at all counts as recent. Without the
    // name line the result is 0 and the buffer stays empty, even with a current time and another
    // controller's key in the file.
    const struct {
        std::string info;
        int result;
        const char *dc;
    } cases[] = {
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 30) + "\n", 1, "dc1"},
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 31) + "\n", 0, "dc1"},
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now + 600) + "\n", 1, "dc1"},
        {"ads:dc_name=dc1\n", 1, "dc1"},
        {"ads:mtime=" + std::to_string(now) + "\nrpc:desthost=dc9\n", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        WriteFile(kDomainInfo, c.info);
        char dc[64] = "";
        EXPECT_EQ(WINIDomainInfoDCGet("ads:dc_name", "ads:mtime", dc, sizeof dc), c.result);
        EXPECT_STREQ(dc, c.dc);
    }
    char dc[64];
    // A missing key name and, further down, a missing file are errors, -1, and are kept apart from
    // the 0 of an outdated controller.
    EXPECT_EQ(WINIDomainInfoDCGet(nullptr, "ads:mtime", dc, sizeof dc), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    unlink(kDomainInfo.c_str());
    EXPECT_EQ(WINIDomainInfoDCGet("ads:dc_name", "ads:mtime", dc, sizeof dc), -1);

    // The writer the Samba components' file offers.
    ASSERT_EQ(WINIDomainInfoSet("rpc:desthost", "%s", "dc2.corp.example"), 0);
    ASSERT_EQ(WINIDomainInfoSet("rpc:mtime", "%ld", static_cast<long>(now)), 0);
    EXPECT_EQ(WINIDomainInfoDCGet("rpc:desthost", "rpc:mtime", dc, sizeof dc), 1);
    EXPECT_STREQ(dc, "dc2.corp.example");
    // The reader's result is the length with the closing NUL: the ten digits of 1700000000 give
    // 11.
    EXPECT_EQ(WINIDomainInfoGet("rpc:mtime", dc, sizeof dc),
              static_cast<int>(std::to_string(now).size()) + 1);
}

TEST_F(DomainFiles, ThePrimaryControllerIsTheFirstLinesAddress)
{
    const struct {
        const char *file;
        int result;
        const char *address;
        int code;
    } cases[] = {
        {"10.0.0.5:389\n10.0.0.6\n", 1, "10.0.0.5", 0},
        {"192.168.100.200\n", 1, "192.168.100.200", 0},
        {"192.168.100.2000\n", -1, "", QLIB_ERR_DC_ADDRESS_TOO_LONG},
        {"192.168.100.2000:389\n", -1, "", QLIB_ERR_DC_ADDRESS_TOO_LONG},
        {"", -1, "", QLIB_ERR_READ_FAILED},
        {"\n10.0.0.5\n", -1, "", QLIB_ERR_READ_FAILED},
        {nullptr, -1, "", QLIB_ERR_OPEN_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(no file)");
        if (c.file != nullptr) {
            WriteFile("/usr/kest/etc/private/pdc_ip", c.file);
        } else {
            unlink("/usr/kest/etc/private/pdc_ip");
        }
        // The error code is reset so that a code left by the case before cannot pass for this
        // one's.
        QLIBCErrSetCode(0);
        // Sixteen bytes are the contract here: WINIGetPDCIP() takes no size, so a caller has to
        // bring a buffer at least this large.
        char address[16] = "";
        EXPECT_EQ(WINIGetPDCIP(address), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(address, c.address);
        } else {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
    }
}

TEST_F(DomainFiles, TheLdapServersBecomeTheKdcList)
{
    domain.ldapServers = {"10.0.0.5:389", "10.0.0.66:389", "dc3.corp.example"};
    InstallTools();
    EXPECT_EQ(KESTWinISearchLDAP("CORP.EXAMPLE"), 1);
    // back() looks at the last call only, so calls the setup may have made do not matter.
    EXPECT_EQ(StandInCalls().back(), "/usr/kest/bin/net lookup ldap CORP.EXAMPLE");
    char kdcs[8196];
    ASSERT_EQ(KESTWinIGetKDCIP(kdcs, sizeof kdcs), 1);
    // The file has a server on each line; the reader joins them with commas and keeps the ports.
    EXPECT_STREQ(kdcs, "10.0.0.5:389,10.0.0.66:389,dc3.corp.example");
    // Whole servers only, never one cut short.
    char short_[27];
    ASSERT_EQ(KESTWinIGetKDCIP(short_, sizeof short_), 1);
    EXPECT_STREQ(short_, "10.0.0.5:389,10.0.0.66:389");
    // Not even the first server fits into 8 bytes, and that is a failure rather than an empty
    // list.
    char tiny[8];
    EXPECT_EQ(KESTWinIGetKDCIP(tiny, sizeof tiny), -1);

    // A name for which no server is found gives 0 and a log line.
    EXPECT_EQ(KESTWinISearchLDAP("OTHER.EXAMPLE"), 0);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "wini_search_ldap.cpp:%d lookup ldap fail,name=OTHER.EXAMPLE"));
    unlink("/usr/kest/etc/private/kdc_ip");
    EXPECT_EQ(KESTWinIGetKDCIP(kdcs, sizeof kdcs), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "KESTWinIGetKDCIP(%d) open /usr/kest/etc/private/kdc_ip failed"));
}

TEST_F(DomainFiles, TheWorkgroupIsTheGroupTheControllerNames)
{
    const struct {
        const char *list;
        std::vector<std::pair<std::string, std::vector<std::string>>> nodes;
        int result;
        const char *workgroup;
        Lines calls;
    } cases[] = {
        {"*,10.0.0.9:139,10.0.0.5",
         {{"10.0.0.9", {"INet~Services"}}, {"10.0.0.5", {"INet~Services", "CORP"}}},
         0,
         "CORP",
         {"/usr/kest/bin/nmblookup -A 10.0.0.9", "/usr/kest/bin/nmblookup -A 10.0.0.5"}},
        {"10.0.0.9",
         {{"10.0.0.9", {"INet~Services"}}},
         -1,
         "",
         {"/usr/kest/bin/nmblookup -A 10.0.0.9"}},
        {"10.0.0.7,,10.0.0.5",
         {{"10.0.0.5", {"CORP"}}},
         0,
         "CORP",
         {"/usr/kest/bin/nmblookup -A 10.0.0.7", "/usr/kest/bin/nmblookup -A 10.0.0.5"}},
        {"*", {}, -1, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        // Both files are removed first, because a workgroup file or a state left by the case
        // before would satisfy the checks below.
        unlink("/usr/kest/etc/private/workgroup");
        unlink("/var/log/winlock.state");
        domain.nodeGroups = c.nodes;
        InstallTools();
        char workgroup[128] = "";
        EXPECT_EQ(StandInCallsDuring([&] {
                      EXPECT_EQ(WINIWorkgroup(workgroup, sizeof workgroup, c.list), c.result);
                  }),
                  c.calls);
        EXPECT_STREQ(workgroup, c.workgroup);
        if (c.result == 0) {
            // This is the exact form WINIReadADSWorkgroup() expects, with the blank after the
            // colon.
            EXPECT_EQ(ReadFile("/usr/kest/etc/private/workgroup"),
                      std::string("Workgroup: CORP\n"));
        } else {
            // A failed search must not leave a workgroup file, and the reason is kept in the state
            // file under the function's name.
            EXPECT_FALSE(Exists("/usr/kest/etc/private/workgroup"));
            EXPECT_EQ(SettingValue("/var/log/winlock.state", "WINIWorkgroup"),
                      "Can't get domain workgroup.");
        }
    }
    EXPECT_TRUE(SyslogHas(LOG_ERR, "didn't find workgroup name!! check target=10.0.0.9"));
}

TEST_F(DomainFiles, AGroupNameThatWouldBreakTheFilesIsRefused)
{
    // The group's name goes on to become part of file names such as "domain_user.CORP", where a
    // slash or ".." would lead elsewhere, and brackets are what marks a section in an ini file.
    for (const char *name : {"CORP]", "[CORP", "..", "a/b"}) {
        SCOPED_TRACE(name);
        unlink("/var/log/winlock.state");
        domain.nodeGroups = {{"10.0.0.5", {name}}};
        InstallTools();
        char workgroup[128] = "";
        EXPECT_EQ(WINIWorkgroup(workgroup, sizeof workgroup, "10.0.0.5"), -1);
        EXPECT_STREQ(workgroup, "");
        EXPECT_FALSE(Exists("/usr/kest/etc/private/workgroup"));
        // The message differs from the one for a group that was not found: here a name came back
        // and was turned down.
        EXPECT_EQ(SettingValue("/var/log/winlock.state", "WINIWorkgroup"), "Error System.");
    }
}

TEST_F(DomainFiles, TheWorkgroupFileIsReadUpToItsLineEnd)
{
    // The prefix is "Workgroup: " with its blank; without the blank the line has a bad format. The
    // name runs to the line end, blanks included, and just the first line counts. The size
    // includes the NUL: "CORPORATIO" has 10 characters and fits into 11, "CORPORATION" has 11 and
    // is refused instead of being cut short.
    const struct {
        const char *file;
        int size;
        int result;
        const char *workgroup;
        int code;
    } cases[] = {
        {"Workgroup: CORP\n", 64, 0, "CORP", 0},
        {"Workgroup: CORP", 64, 0, "CORP", 0},
        {"Workgroup: MY DOMAIN\nWorkgroup: OTHER\n", 64, 0, "MY DOMAIN", 0},
        {"Workgroup: \n", 64, -1, "", QLIB_ERR_GENERAL},
        {"Workgroup:CORP\n", 64, -1, "", QLIB_ERR_BAD_FORMAT},
        {"", 64, -1, "", QLIB_ERR_GENERAL},
        {"Workgroup: CORPORATION\n", 11, -1, "", QLIB_ERR_BAD_FORMAT},
        {"Workgroup: CORPORATIO\n", 11, 0, "CORPORATIO", 0},
        {nullptr, 64, -1, "", QLIB_ERR_GENERAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(no file)");
        if (c.file != nullptr) {
            WriteFile("/usr/kest/etc/private/workgroup", c.file);
        } else {
            unlink("/usr/kest/etc/private/workgroup");
        }
        // The array is always 64 bytes; the function is told c.size, so the small sizes test its
        // own limit.
        char workgroup[64] = "";
        EXPECT_EQ(WINIReadADSWorkgroup(workgroup, c.size), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(workgroup, c.workgroup);
        } else {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
    }
}

TEST_F(DomainFiles, TheJoinedDomainIsSmbConfsWorkgroup)
{
    WriteFile(kSmbConf, kAdsMember);
    char workgroup[128];
    ASSERT_EQ(WINIWorkgroupGet(workgroup, sizeof workgroup), 0);
    EXPECT_STREQ(workgroup, "CORP");
    // The comparison ignores case, as Windows domain names do.
    EXPECT_EQ(WINIIsJoinedDomain("corp"), 1);
    EXPECT_EQ(WINIIsJoinedDomain("SUB"), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DOMAIN_MISMATCH);
    // An empty name gives the same 0 as a foreign domain; the error code alone tells them apart.
    EXPECT_EQ(WINIIsJoinedDomain(""), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    WriteFile(kSmbConf, "[global]\n\tsecurity=user\n");
    // Without a workgroup line the call still succeeds and leaves an empty string, so a caller has
    // to look at the string and not just at the result.
    ASSERT_EQ(WINIWorkgroupGet(workgroup, sizeof workgroup), 0);
    EXPECT_STREQ(workgroup, "");
}

TEST_F(DomainFiles, TheDomainSidComesFromTheRealmOrTheWorkgroup)
{
    domain.sid = "S-1-5-21-1-2-3";
    InstallTools();
    // A server with security=user, or one where Samba is not to run, gives 0 and asks nothing.
    // Otherwise the realm is asked first, and the workgroup follows if the realm gives no SID:
    // OLD.EXAMPLE fails and CORP answers. With security=domain there is no realm, so the workgroup
    // is the first and only question. If neither is known the result is -1.
    const struct {
        const char *smbConf;
        const char *runSamba;
        int result;
        const char *sid;
        Lines calls;
    } cases[] = {
        {"[global]\n\tworkgroup=CORP\n\tsecurity=user\n", "yes", 0, "", {}},
        {kAdsMember.c_str(), "no", 0, "", {}},
        {kAdsMember.c_str(), "yes", 1, "S-1-5-21-1-2-3", {"/usr/kest/bin/wbinfo -D CORP.EXAMPLE"}},
        {"[global]\n\tworkgroup=CORP\n\trealm=OLD.EXAMPLE\n\tsecurity=ads\n",
         "yes",
         1,
         "S-1-5-21-1-2-3",
         {"/usr/kest/bin/wbinfo -D OLD.EXAMPLE", "/usr/kest/bin/wbinfo -D CORP"}},
        {"[global]\n\tworkgroup=ELSE\n\trealm=OLD.EXAMPLE\n\tsecurity=ads\n",
         "yes",
         -1,
         "",
         {"/usr/kest/bin/wbinfo -D OLD.EXAMPLE", "/usr/kest/bin/wbinfo -D ELSE"}},
        {"[global]\n\tworkgroup=CORP\n\tsecurity=domain\n",
         "yes",
         1,
         "S-1-5-21-1-2-3",
         {"/usr/kest/bin/wbinfo -D CORP"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.smbConf);
        WriteFile(kSmbConf, c.smbConf);
        WriteSettings("/etc/kestinfo.conf", {{"runsamba", c.runSamba}});
        // Starting from an empty string shows that the calls without a SID leave nothing in the
        // buffer.
        char sid[64] = "";
        EXPECT_EQ(StandInCallsDuring([&] { EXPECT_EQ(KESTDomSidGet(sid, sizeof sid), c.result); }),
                  c.calls);
        EXPECT_STREQ(sid, c.sid);
        if (c.result == -1) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DOMAIN_SID_NOT_FOUND);
        }
    }
    // The SID has 14 characters and needs 15 bytes, so 8 are too few. It is refused whole, since a
    // shortened SID would name something else.
    char small[8];
    EXPECT_EQ(WINIDomSidGetByName("CORP", small, sizeof small), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SPACE);
    // The account code asks through its seam.
    WriteFile(kSmbConf, kAdsMember);
    char sid[64] = "";
    EXPECT_EQ(shares::services::KESTDomSidGet(sid, sizeof sid), 1);
    EXPECT_STREQ(sid, "S-1-5-21-1-2-3");
}

TEST_F(DomainFiles, ASidNamesItsAccountWithoutTheTypeNumber)
{
    // The tool's answer ends in a blank and a type number. The group's name has a blank of its
    // own, so the cut has to be made at the last one. "NOSPACE" has no number to cut off and is
    // treated as a failure.
    domain.sidNames = {{"S-1-5-21-1-2-3-512", "CORP\\Domain Admins 2"},
                       {"S-1-5-21-1-2-3-9", "NOSPACE"}};
    InstallTools();
    // "CORP\Domain Admins" has 18 characters, so 19 bytes are just enough and 18 are refused, with
    // the buffer left empty.
    const struct {
        const char *sid;
        int size;
        int result;
        const char *name;
    } cases[] = {
        {"S-1-5-21-1-2-3-512", 64, 0, "CORP\\Domain Admins"},
        {"S-1-5-21-1-2-3-512", 19, 0, "CORP\\Domain Admins"},
        {"S-1-5-21-1-2-3-512", 18, -1, ""},
        {"S-1-5-21-1-2-3-9", 64, -1, ""},
        {"S-1-5-21-1-2-3-1000", 64, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sid) + " in " + std::to_string(c.size));
        char name[64] = "";
        EXPECT_EQ(KESTDomainNameGetBySid(c.sid, name, c.size), c.result);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "wini_domain_name_get_by_sid.cpp:%d wbinfo Get name fail. "
                           "sid=S-1-5-21-1-2-3-1000"));
    char name[64];
    EXPECT_EQ(shares::services::KESTDomainNameGetBySid("S-1-5-21-1-2-3-512", name, sizeof name), 0);
    EXPECT_STREQ(name, "CORP\\Domain Admins");
}

// Sets up an Active Directory member with two trusted domains but does not write the domain list.
// The tests call the update themselves, and some check that it leaves the list unwritten.
class TrustedDomains : public DomainAppliance {
protected:
    void SetUp() override
    {
        DomainAppliance::SetUp();
        WriteFile(kSmbConf, kAdsMember);
        domain.trusted = {{"SUB", "sub.corp.example", "S-1-5-21-9", {}, {}},
                          {"OTHER", "other.example", "S-1-5-21-8", {}, {}}};
        InstallTools();
    }

    std::string DomainList() { return ReadFile("/usr/kest/etc/private/domain_list"); }
};

TEST_F(TrustedDomains, TheDomainsThatAuthenticateAreListed)
{
    ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
    EXPECT_EQ(DomainList(), "CORP\nSUB\nOTHER\n");
    Lines auth;
    for (const std::string &call : StandInCalls()) {
        // Keeps the questions about trusts and the test logins and drops the other tools' calls,
        // whose number and order are not the matter here.
        if (call.find(" auth ") != std::string::npos || call.find("wbinfo") != std::string::npos) {
            auth.push_back(call);
        }
    }
    // The joined domain is tested without a server and each trusted one by its full DNS name, one
    // after the other in the order wbinfo gave. This order is also the order of the list.
    EXPECT_EQ(auth, (Lines{"/usr/kest/bin/wbinfo -e --verbose", "/usr/kest/bin/wbinfo -e",
                           "/usr/kest/bin/net ads auth -P",
                           "/usr/kest/bin/net ads auth -S sub.corp.example -P",
                           "/usr/kest/bin/net ads auth -S other.example -P"}));
    char buffer[128];
    // Both directions of the lookup ignore case and give the name as it was recorded.
    ASSERT_EQ(WINIGetFQDNByDomain("sub", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "sub.corp.example");
    ASSERT_EQ(WINIGetDomainByFQDN("Other.Example", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "OTHER");
    EXPECT_EQ(WINIGetFQDNByDomain("NONE", buffer, sizeof buffer), -1);

    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    ASSERT_EQ(WINIGetAllTrustDomain(&list), 0);
    EXPECT_EQ(List(list), "CORP,SUB,OTHER");
    QLIBCSzListFree(list);
}

TEST_F(TrustedDomains, AFailedTestSaysWhereTheWayToTheDomainEnds)
{
    // A domain that fails its login is examined further: first its LDAP service, then its DNS
    // records. Each step is taken when the one before failed, and the log names the last thing
    // that failed. With "auth" and "info" failing but the DC lookup working, it is the LDAP
    // service.
    const struct {
        Lines failing;
        const char *log;
    } cases[] = {
        {{"net ads auth -S other.example -P"}, "domain [OTHER] auth/bind fail"},
        {{"net ads auth -S other.example -P", "net ads info -S other.example"},
         "domain [OTHER] LDAP service fail"},
        {{"net ads auth -S other.example -P", "net ads info -S other.example",
          "net lookup DC other.example"},
         "domain [OTHER] DNS check LDAP srv fail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        // The failures are cleared so that each case fails with its own commands alone.
        domain.failures.clear();
        for (const std::string &command : c.failing) {
            domain.failures.push_back({command});
        }
        InstallTools();
        // A trusted domain that drops out does not make the update fail; it is just missing from
        // the list.
        ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
        EXPECT_EQ(DomainList(), "CORP\nSUB\n");
        EXPECT_TRUE(
            SyslogLike(LOG_ERR, std::string("wini_trust_domain_info_update.cpp:%d ") + c.log));
    }
}

TEST_F(TrustedDomains, OnlyTheJoinedDomainStaysWhenNoneAuthenticates)
{
    // A failure applies to the commands that begin with its text, so these two short forms reach
    // every domain, the joined one as well.
    domain.failures = {{"net ads auth"}, {"net ads info"}};
    InstallTools();
    ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
    EXPECT_EQ(DomainList(), "CORP\n");

    // NT4 mode tests no domain and lists only the joined one.
    domain.failures.clear();
    InstallTools();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n\tsecurity=domain\n");
    // The earlier calls also included login tests, so just those of this update are collected.
    Lines calls = StandInCallsDuring([] { ASSERT_EQ(WINITrustDomainInfoUpdate(), 0); });
    EXPECT_EQ(calls, (Lines{"/usr/kest/bin/wbinfo -e --verbose", "/usr/kest/bin/wbinfo -e"}));
    EXPECT_EQ(DomainList(), "CORP\n");
}

TEST_F(TrustedDomains, NamesThatCannotBeFileNamesAreNotListed)
{
    // "EVIL/../X" put into a list file's name would lead out of its place. A refused name is
    // passed over by itself: SUB after it is still listed.
    domain.trusted = {{"EVIL/../X", "evil.example", "", {}, {}},
                      {"BAD]", "bad.example", "", {}, {}},
                      {"SUB", "sub.corp.example", "", {}, {}}};
    InstallTools();
    ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
    EXPECT_EQ(DomainList(), "CORP\nSUB\n");
}

TEST_F(TrustedDomains, ARunningFetchLeavesTheFilesAlone)
{
    for (const char *pidFile : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
        SCOPED_TRACE(pidFile);
        WriteFile(pidFile, "999999\n");
        // Either of the two pid files is enough to hold the update back. It reports success
        // without calling a tool, so its result does not say that the list is new.
        EXPECT_EQ(StandInCallsDuring([] { EXPECT_EQ(WINITrustDomainInfoUpdate(), 0); }), Lines{});
        EXPECT_FALSE(Exists("/usr/kest/etc/private/domain_list"));
        // Another user's file there, or a second name of root's, is no
        // fetch: the files are made, and what was laid stays as it was.
        for (bool secondName : {false, true}) {
            SCOPED_TRACE(secondName ? "a second name of root's file" : "another user's file");
            // The name must be free first: link() fails on an existing name, and writing to a
            // second name would change the file behind it.
            unlink(pidFile);
            WriteFile("/tmp/other.pid", "999999\n");
            if (secondName) {
                ASSERT_EQ(link("/tmp/other.pid", pidFile), 0);
            } else {
                WriteFile(pidFile, "999999\n");
                ASSERT_EQ(chown(pidFile, 65534, 65534), 0);
            }
            ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
            EXPECT_TRUE(Exists("/usr/kest/etc/private/domain_list"));
            EXPECT_EQ(ReadFile(pidFile), "999999\n") << "left where it is";
            // Removed so that the next pass can tell a newly written list from this one.
            unlink("/usr/kest/etc/private/domain_list");
        }
        // The loop then goes on to the other pid file with just that one present.
        unlink(pidFile);
    }
    // The list is built when it is first asked for.
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    // The loop left no domain list behind, so this call has to run the update by itself before it
    // can answer.
    ASSERT_EQ(WINIGetAllTrustDomain(&list), 0);
    EXPECT_EQ(List(list), "CORP,SUB,OTHER");
    // Its empty lines are no domains.
    WriteFile("/usr/kest/etc/private/domain_list", "CORP\n\nSUB");
    // The same list object is used again; it is emptied so that just the names of the second
    // reading are compared.
    QLIBCSzListClear(list);
    ASSERT_EQ(WINIGetAllTrustDomain(&list), 0);
    EXPECT_EQ(List(list), "CORP,SUB");
    QLIBCSzListFree(list);
}

TEST_F(TrustedDomains, ModelsWithoutTrustedDomainsRefuseThem)
{
    WriteFile("/etc.defaults/kestinfo.conf", "supporttrustdomain=\"no\"\n");
    char buffer[64];
    EXPECT_EQ(WINITrustDomainInfoUpdate(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_PERMITTED);
    EXPECT_EQ(WINIGetFQDNByDomain("SUB", buffer, sizeof buffer), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_PERMITTED);
    EXPECT_EQ(WINISetEnableTrustDomain(1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_PERMITTED);
    // The refused change left nothing behind, and without a setting trusted domains count as
    // enabled.
    EXPECT_EQ(WINIIsEnableTrustDomain(), 1);

    WriteFile("/etc.defaults/kestinfo.conf", "supporttrustdomain=\"yes\"\n");
    ASSERT_EQ(WINISetEnableTrustDomain(0), 0);
    // The choice is added to /etc/kestinfo.conf with its other lines kept; the model's file under
    // /etc.defaults is not where it goes.
    EXPECT_EQ(ReadFile("/etc/kestinfo.conf"),
              "hostname=\"kest\"\nrunsamba=\"yes\"\nenabletrustdomain=\"no\"\n");
}

TEST_F(DomainFiles, TheStoredAccountIsReadBackInItsParts)
{
    // The password has a percent sign in it on purpose: the same sign separates user and password
    // in the stored form, so the reader may split at the first one only.
    ASSERT_EQ(WINISetWbinfoAuthUser("CORP", "admin", "s3cret%x"), 0);
    std::vector<ToolInput> inputs = DomainToolInputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].command, "/usr/kest/bin/net setauthuser -U admin");
    // The password goes to the tool as one input line and does not show up in the command above.
    EXPECT_EQ(inputs[0].input, "s3cret%x\n");
    char domainName[16] = "";
    char user[16] = "";
    char password[16] = "";
    ASSERT_EQ(WINIGetWbinfoAuthUser(domainName, sizeof domainName, user, sizeof user, password,
                                    sizeof password),
              0);
    EXPECT_STREQ(domainName, "CORP");
    EXPECT_STREQ(user, "admin");
    EXPECT_STREQ(password, "s3cret%x");
    // "admin" needs 6 bytes with its NUL. With 5 the call fails and logs which buffer was too
    // small.
    EXPECT_EQ(
        WINIGetWbinfoAuthUser(domainName, sizeof domainName, user, 5, password, sizeof password),
        -1);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "wini_get_wbinfo_auth_user.cpp:%d get auth user, user buffer size not enough"));
    // The password has 8 characters, so a buffer of 8 has no room for the NUL and is refused
    // rather than filled with a shortened password.
    EXPECT_EQ(WINIGetWbinfoAuthUser(domainName, sizeof domainName, user, sizeof user, password, 8),
              -1);
    EXPECT_EQ(WINISetWbinfoAuthUser(nullptr, "admin", "x"), -1);
    EXPECT_EQ(PlacesHolding("s3cret%x"), Lines{});
}

TEST_F(DomainFiles, AStoredAccountWithoutPasswordKeepsTheBuffer)
{
    // Without a percent sign the account has no password and the caller's buffer is left alone;
    // with the sign and nothing after it the password is an empty string. Callers that must tell
    // these apart have to preset the buffer. An account without a domain fails, and none of the
    // three buffers is written.
    const struct {
        const char *stored;
        int result;
        const char *domain;
        const char *user;
        const char *password;
    } cases[] = {
        {"CORP\\reader", 0, "CORP", "reader", "unchanged"},
        {"CORP\\reader%", 0, "CORP", "reader", ""},
        {"reader%pw", -1, "", "", "unchanged"},
        {"", -1, "", "", "unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        domain.storedAccount = c.stored;
        InstallTools();
        // The buffers are made anew for each case, with "unchanged" as the mark that shows whether
        // the password was written.
        char domainName[16] = "";
        char user[16] = "";
        char password[16] = "unchanged";
        EXPECT_EQ(WINIGetWbinfoAuthUser(domainName, sizeof domainName, user, sizeof user, password,
                                        sizeof password),
                  c.result);
        EXPECT_STREQ(domainName, c.domain);
        EXPECT_STREQ(user, c.user);
        EXPECT_STREQ(password, c.password);
    }
}

}  // namespace

}  // namespace kest::test
