// The name-service order of /etc/nsswitch.conf.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "kest_nss.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/step_cut.h"
#include "support/stand-ins/recorded_program.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::ReadFile;
using kest::test::WriteFile;

// The three account databases with the same sources, and a line left alone.
std::string Conf(const std::string &sources)
{
    // The hosts line names its own sources and sits between shadow and group, so a setter that
    // rewrote every line, or stopped at a foreign one, would break the comparison.
    return "# name services\npasswd: " + sources + "\nshadow: " + sources +
           "\nhosts: files dns\ngroup: " + sources + "\n";
}

// Each row writes a whole switch file, makes one call and compares the whole text. Turning a kind
// on puts its own source right after files and the other behind it, so "files" becomes "files
// winbind ldap" for the domain and "files ldap winbind" for LDAP. Turning either kind off removes
// both sources, not just its own.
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
        // The file is written anew for each row, so no row builds on the result of the one before.
        WriteFile(KEST_NSS_CONF, Conf(c.before));
        EXPECT_EQ(c.order(c.enable), 0);
        EXPECT_EQ(ReadFile(KEST_NSS_CONF), Conf(c.after));
    }
}

// KESTLDAPNssSet edits one source on one line. Adding a source that is there already makes no
// duplicate, and removing one that is not there still succeeds. A database without a line gives -1
// and an unchanged file, and a commented-out "#group:" does not count as a line.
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
        // Cleared first, so the bad-format code checked below must come from this row's call and
        // not from an earlier failure.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTLDAPNssSet(c.database, c.source, c.enable), c.result);
        // The row "passwd:ldap files" comes back as "passwd: files": the space after the colon is
        // written even where the line had none.
        EXPECT_EQ(ReadFile(KEST_NSS_CONF), std::string(c.after) + "\n");
        if (c.result < 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
        }
    }
    EXPECT_EQ(KESTLDAPNssSet(nullptr, "ldap", 1), -1);
    EXPECT_EQ(KESTLDAPNssSet("passwd", nullptr, 1), -1);
    // The last table row left the bad-format code behind, so finding the bad-parameter code here
    // shows that a null argument sets it.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(NameServiceOrder, AMissingFileIsRestoredFromTheDefaultCopy)
{
    // Recording has to start before the call, otherwise a cp that ran would not appear in the list
    // that is expected to be empty below.
    kest::test::RecordCallsOf("/bin/cp");
    WriteFile(KEST_NSS_CONF_DEFAULT, Conf("files"));
    ASSERT_EQ(WININssOrderSet(1), 0);
    // One call both restores and edits: the copied "files" lines already carry the domain order,
    // while the default copy keeps its own text.
    EXPECT_EQ(ReadFile(KEST_NSS_CONF), Conf("files winbind ldap"));
    EXPECT_EQ(ReadFile(KEST_NSS_CONF_DEFAULT), Conf("files"));
    EXPECT_EQ(kest::test::StandInCalls(), std::vector<std::string>{}) << "copied in place by cp";
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "ldap_nss_set.cpp:%d File /etc/nsswitch.conf is not found, trying to copy from "
        "/etc.defaults/nsswitch.conf"));
}

TEST(NameServiceOrder, TheRestoredFileIsWholeOrNone)
{
    // A cut while the default copy is copied leaves no switch cut short for
    // every lookup to read; the next call restores it whole.
    WriteFile(KEST_NSS_CONF_DEFAULT, Conf("files"));
    // A read-only mode is set on the default copy so that the last check can recognise it on the
    // restored file.
    ASSERT_EQ(chmod(KEST_NSS_CONF_DEFAULT, 0444), 0);
    // The step has to die by a signal. Had it finished before the cut, it would have exited
    // normally and WIFSIGNALED would be false.
    EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(
        +[] { return KESTLDAPNssSet("passwd", "winbind", 1); }, 10)))
        << "the cut came before the copy was written";
    EXPECT_FALSE(kest::test::Exists(KEST_NSS_CONF));

    // Copied, but its name may not survive a power cut: the call fails.
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, kest::syncsim::SyncScope::kFolders), 0);
    // The call gives up before its own edit: passwd still reads "files" afterwards, without
    // winbind, although the copy is in place.
    EXPECT_EQ(KESTLDAPNssSet("passwd", "winbind", 1), -1);
    // Error 0 ends the simulated sync failure, so that the later restore can succeed.
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(KEST_NSS_CONF), Conf("files"));

    // The failed call left a complete file behind. It is removed so that the next call has to
    // restore again instead of just editing.
    ASSERT_EQ(unlink(KEST_NSS_CONF), 0);
    ASSERT_EQ(KESTLDAPNssSet("passwd", "winbind", 1), 0);
    EXPECT_EQ(ReadFile(KEST_NSS_CONF),
              "# name services\npasswd: files winbind\nshadow: files"
              "\nhosts: files dns\ngroup: files\n");
    struct stat st = {};
    ASSERT_EQ(stat(KEST_NSS_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u) << "the default copy's mode, as a copy takes it";
}

TEST(NameServiceOrder, NoFileAndNoDefaultCopyFails)
{
    // Neither the switch file nor its default copy is written in this test, so there is nothing to
    // restore from.
    EXPECT_EQ(KESTLDAPNssOrderSet(1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "ldap_nss_set.cpp:%d File /etc.defaults/nsswitch.conf is not found"));
}

TEST(NameServiceOrder, AFailureLeavesTheLinesAlreadyRewritten)
{
    // No shadow line: passwd has lost ldap already when the walk stops.
    WriteFile(KEST_NSS_CONF, "passwd: files ldap\ngroup: files ldap\n");
    // Even a call that turns the domain on takes ldap out first, and it does not undo that when it
    // fails. The group line comes after the missing shadow line in the walk and so keeps its ldap.
    EXPECT_EQ(WININssOrderSet(1), -1);
    EXPECT_EQ(ReadFile(KEST_NSS_CONF), "passwd: files\ngroup: files ldap\n");
}

}  // namespace
