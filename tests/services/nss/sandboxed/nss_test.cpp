// The name-service order of /etc/nsswitch.conf.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "kest_nss.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/recorded_program.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::ReadFile;
using kest::test::WriteFile;

// The three account databases with the same sources, and a line left alone.
std::string Conf(const std::string &sources)
{
    return "# name services\npasswd: " + sources + "\nshadow: " + sources +
           "\nhosts: files dns\ngroup: " + sources + "\n";
}

TEST(NameServiceOrder, EachCallLeavesTheLinesAsItsKindNeeds)
{
    const struct {
        const char *before;
        const char *call;
        int (*order)(int);
        int enable;
        const char *after;
    } cases[] = {
        {"files", "domain on", WININssOrderSet, 1, "files winbind ldap"},
        {"files ldap", "domain on", WININssOrderSet, 1, "files winbind ldap"},
        {"files winbind ldap", "domain on", WININssOrderSet, 1, "files winbind ldap"},
        {"files winbind ldap", "domain off", WININssOrderSet, 0, "files"},
        {"files ldap", "domain off", WININssOrderSet, 0, "files"},
        {"files", "ldap on", KESTLDAPNssOrderSet, 1, "files ldap winbind"},
        {"files winbind ldap", "ldap on", KESTLDAPNssOrderSet, 1, "files ldap winbind"},
        {"files winbind ldap", "ldap off", KESTLDAPNssOrderSet, 0, "files"},
        {"files", "ldap off", KESTLDAPNssOrderSet, 0, "files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + ", " + c.call);
        WriteFile(KEST_NSS_CONF, Conf(c.before));
        EXPECT_EQ(c.order(c.enable), 0);
        EXPECT_EQ(ReadFile(KEST_NSS_CONF), Conf(c.after));
    }
}

TEST(NameServiceOrder, OneSourceOfOneLine)
{
    const struct {
        const char *before;
        const char *database;
        const char *source;
        int enable;
        int result;
        const char *after;
    } cases[] = {
        {"passwd: files", "passwd", "ldap", 1, 0, "passwd: files ldap"},
        {"passwd: files ldap", "passwd", "ldap", 1, 0, "passwd: files ldap"},
        {"passwd: files ldap compat", "passwd", "ldap", 0, 0, "passwd: files compat"},
        {"passwd:ldap files", "passwd", "ldap", 0, 0, "passwd: files"},
        {"passwd: files", "passwd", "ldap", 0, 0, "passwd: files"},
        {"passwd: files", "group", "ldap", 1, -1, "passwd: files"},
        {"#group: files\npasswd: files", "group", "ldap", 1, -1, "#group: files\npasswd: files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.source);
        WriteFile(KEST_NSS_CONF, std::string(c.before) + "\n");
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTLDAPNssSet(c.database, c.source, c.enable), c.result);
        EXPECT_EQ(ReadFile(KEST_NSS_CONF), std::string(c.after) + "\n");
        if (c.result < 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
        }
    }
    EXPECT_EQ(KESTLDAPNssSet(nullptr, "ldap", 1), -1);
    EXPECT_EQ(KESTLDAPNssSet("passwd", nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(NameServiceOrder, AMissingFileIsRestoredFromTheDefaultCopy)
{
    kest::test::RecordCallsOf("/bin/cp");
    WriteFile(KEST_NSS_CONF_DEFAULT, Conf("files"));
    ASSERT_EQ(WININssOrderSet(1), 0);
    EXPECT_EQ(ReadFile(KEST_NSS_CONF), Conf("files winbind ldap"));
    EXPECT_EQ(ReadFile(KEST_NSS_CONF_DEFAULT), Conf("files"));
    EXPECT_EQ(kest::test::StandInCalls(),
              std::vector<std::string>{"/bin/cp /etc.defaults/nsswitch.conf /etc/nsswitch.conf"});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "ldap_nss_set.cpp:%d File /etc/nsswitch.conf is not found, trying to copy from "
        "/etc.defaults/nsswitch.conf"));
}

TEST(NameServiceOrder, NoFileAndNoDefaultCopyFails)
{
    EXPECT_EQ(KESTLDAPNssOrderSet(1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "ldap_nss_set.cpp:%d File /etc.defaults/nsswitch.conf is not found"));
}

TEST(NameServiceOrder, AFailureLeavesTheLinesAlreadyRewritten)
{
    // No shadow line: passwd has lost ldap already when the walk stops.
    WriteFile(KEST_NSS_CONF, "passwd: files ldap\ngroup: files ldap\n");
    EXPECT_EQ(WININssOrderSet(1), -1);
    EXPECT_EQ(ReadFile(KEST_NSS_CONF), "passwd: files\ngroup: files ldap\n");
}

}  // namespace
