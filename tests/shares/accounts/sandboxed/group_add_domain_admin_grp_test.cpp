/*
 * Runs KESTGroupAddDomainAdminGrp on prepared smb.conf files and reads back the "admin users" line
 * it writes. ServicesDoubles answers the SID lookups from a table the test fills, and winbind
 * counts as running when its pid file is there. The value depends on the security mode, on winbind
 * and on which of two SIDs resolve. A configuration that lacks a needed key, or whose workgroup
 * name is too long, must come back unchanged.
 */
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kest_group.h"
#include "qlib_err.h"
#include "shares/sandboxed/services_doubles.h"
#include "support/appliance/appliance.h"

namespace {

const std::string kSmbConf = "/usr/kest/etc/smb.conf";
const std::string kDomainSid = "S-1-5-21-1-2-3";

// The server string line and the [public] section are there to be looked for by ExpectKept after
// the rewrite.
std::string SmbConf(const std::string &security, const std::string &workgroup)
{
    return "[global]\n"
           "\tworkgroup=" +
           workgroup +
           "\n"
           "\tsecurity=" +
           security +
           "\n"
           "\tserver string=kest\n"
           "[public]\n"
           "\tpath=/volume1/public\n";
}

// What the rewrite must leave: the other [global] lines and the other sections.
void ExpectKept(const std::string &conf)
{
    EXPECT_NE(conf.find("\tserver string=kest\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("[public]\n\tpath=/volume1/public\n"), std::string::npos) << conf;
}

std::string AdminUsers(const std::string &conf)
{
    size_t at = conf.find("\tadmin users=");
    if (at == std::string::npos) {
        return "<none>";
    }
    // The length of the searched text, its tab included, so the value starts right after the "=".
    at += 13;
    return conf.substr(at, conf.find('\n', at) - at);
}

// The lines of a file, in any order.
std::multiset<std::string> Lines(const std::string &text)
{
    // A multiset counts repeated lines, so a line that a second run writes twice is noticed.
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.insert(line);
    }
    return lines;
}

}  // namespace

TEST(DomainAdminGroups, TheDomainsOwnGroupsOrTheFixedNamesUnderTheWorkgroup)
{
    struct Case {
        const char *security;
        bool winbind;
        bool domainAdmins, enterpriseAdmins;  // whether each SID resolves
        const char *expected;
    };
    // Resolved names keep their own domain, CORP, and one of them is enough. The fixed names under
    // the workgroup WG come only when neither resolves or winbind is down, and then Enterprise
    // Admins stands first. With security=user the list is empty even though both resolve.
    const Case cases[] = {
        {"user", true, true, true, ""},
        {"ads", true, true, true, "@CORP\\Domain Admins,@CORP\\Enterprise Admins"},
        {"domain", true, true, true, "@CORP\\Domain Admins,@CORP\\Enterprise Admins"},
        {"ads", true, false, true, "@CORP\\Enterprise Admins"},
        {"ads", true, true, false, "@CORP\\Domain Admins"},
        {"ads", true, false, false, "@WG\\Enterprise Admins,@WG\\Domain Admins"},
        {"ads", false, true, true, "@WG\\Enterprise Admins,@WG\\Domain Admins"},
    };
    for (const Case &c : cases) {
        kest::test::ServicesDoubles doubles;
        doubles.State().sid = kDomainSid;
        if (c.domainAdmins) {
            // The SID looked up is the domain's with the group's number appended, here
            // S-1-5-21-1-2-3-512.
            doubles.State().sidNames[kDomainSid + "-512"] = "CORP\\Domain Admins";
        }
        if (c.enterpriseAdmins) {
            doubles.State().sidNames[kDomainSid + "-519"] = "CORP\\Enterprise Admins";
        }
        if (c.winbind) {
            kest::test::WriteFile("/var/run/winbindd.pid", "123\n");
        } else {
            // A pid file left by an earlier round would make winbind look as if it were running.
            unlink("/var/run/winbindd.pid");
        }
        kest::test::WriteFile(kSmbConf, SmbConf(c.security, "WG"));
        std::string what = std::string(c.security) + " " + c.expected;
        ASSERT_EQ(KESTGroupAddDomainAdminGrp(), 0) << what << std::hex << QLIBCErrGet();
        std::string conf = kest::test::ReadFile(kSmbConf);
        EXPECT_EQ(AdminUsers(conf), c.expected) << what;
        ExpectKept(conf);
    }
}

TEST(DomainAdminGroups, TheFixedNamesFitUpToAWorkgroupOf497Characters)
{
    kest::test::ServicesDoubles doubles;  // winbind not running
    std::string fits(497, 'W');
    kest::test::WriteFile(kSmbConf, SmbConf("ads", fits));
    ASSERT_EQ(KESTGroupAddDomainAdminGrp(), 0);
    std::string list = AdminUsers(kest::test::ReadFile(kSmbConf));
    EXPECT_EQ(list, "@" + fits + "\\Enterprise Admins,@" + fits + "\\Domain Admins");
    // The parts are 1 + 497 + 18 = 516 characters, a comma, and 1 + 497 + 14 = 512, so 1029, or
    // 1030 with the NUL.
    EXPECT_EQ(list.size() + 1, 1030u);

    // One more character counts twice, once for each group, and makes 1032. The call must find
    // this out before it touches the file.
    std::string before = SmbConf("ads", fits + "W");
    kest::test::WriteFile(kSmbConf, before);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTGroupAddDomainAdminGrp(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(kest::test::ReadFile(kSmbConf), before);
}

TEST(DomainAdminGroups, AConfigurationWithoutItsKeysIsLeftAlone)
{
    kest::test::ServicesDoubles doubles;
    const std::string confs[] = {
        "[public]\n\tpath=/volume1/public\n",            // no [global]
        "[global]\n[public]\n\tpath=/volume1/public\n",  // empty
        "[global]\n\tworkgroup=WG\n",                    // no security
        "[global]\n\tsecurity=ads\n",                    // no workgroup
    };
    for (const std::string &conf : confs) {
        kest::test::WriteFile(kSmbConf, conf);
        EXPECT_EQ(KESTGroupAddDomainAdminGrp(), -1) << conf;
        EXPECT_EQ(kest::test::ReadFile(kSmbConf), conf);
    }
}

TEST(DomainAdminGroups, ARepeatedRewriteKeepsTheLinesItHas)
{
    kest::test::ServicesDoubles doubles;
    kest::test::WriteFile(kSmbConf,
                          "[global]\n"
                          "\tworkgroup=WG\n"
                          "#\tsecurity=domain\n"
                          "\tsecurity=user\n");
    ASSERT_EQ(KESTGroupAddDomainAdminGrp(), 0);
    std::string first = kest::test::ReadFile(kSmbConf);
    ASSERT_EQ(KESTGroupAddDomainAdminGrp(), 0);
    EXPECT_EQ(Lines(kest::test::ReadFile(kSmbConf)), Lines(first))
        << "a commented-out key stays one comment";
    // Had the commented-out "domain" been taken for the setting, the list would hold group names;
    // the empty value shows that the live "user" line was read.
    EXPECT_EQ(AdminUsers(first), "");
}
