// Steps that rewrite a system file replace it whole: a power cut while they
// write leaves the old file, and the file they replaced is never rewritten.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness/step_cut.h"
#include "migration_steps.h"
#include "support/appliance/appliance.h"

using kest::test::ReadFile;
using kest::test::WriteFile;

// Each step runs twice on the same target: first killed at its first write, then to the end from
// whatever the cut left behind. The second run passing therefore also shows that an interrupted
// attempt does not block a later one.
TEST(SystemFileSteps, TheFileIsReplacedWholeAndACutKeepsTheOldOne)
{
    const struct {
        const char *what;
        int (*step)(void);
        const char *path;
        mode_t mode;
        std::string expected;
    } cases[] = {
        {"host name", UpdateHostname, "/etc/hostname", 0644, "nas-1\n"},
        {"SNMP off", UpdateSnmpdConf, "/usr/kest/etc/snmpd.conf", 0600,
         "rocommunity ropq localhost\n"},
        {"shell profile", UpdateProfile, "/etc/profile", 0644, "export PATH=/bin:/usr/bin\n"},
        {"CA certificate", UpdateServerCaCrt, "/usr/kest/etc/ssl/ssl.intercrt/server-ca.crt", 0600,
         "-----BEGIN CERTIFICATE-----\n"},
        {"mail server backup", UpdateMailConfBackup,
         "/usr/kest/etc/packages/Postvault/OldConf/main.cf", 0640, "myhostname = nas-1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every round writes the inputs for all the rows, so no row depends on what an earlier
        // step left.
        WriteFile("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=\"nas-1\"\n");
        kest::test::InstallStandIn("/bin/hostname", "exit 0\n");
        WriteFile("/etc.defaults/profile", "export PATH=/bin:/usr/bin\n");
        WriteFile("/usr/kest/apache/conf/server-ca.crt", "-----BEGIN CERTIFICATE-----\n");
        WriteFile("/usr/kest/quillpost/etc/main.cf", "myhostname = nas-1\n");
        // This text differs from every expected result, so a step that leaves the target untouched
        // cannot pass the check after the full run.
        const std::string before = std::string("kept by the administrator\n");
        WriteFile(c.path, before);
        ASSERT_EQ(chmod(c.path, c.mode), 0);

        // The first byte written kills the step.
        EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(c.step, 0)))
            << "the cut came before the step ended";
        EXPECT_EQ(ReadFile(c.path), before);

        // A second hard link keeps the old inode reachable. A step that renames a new file over
        // the path leaves this name with the old bytes, while one that writes in place would
        // change both names at once.
        const std::string old = std::string(c.path) + ".before";
        ASSERT_EQ(link(c.path, old.c_str()), 0);
        ASSERT_EQ(c.step(), 0);
        EXPECT_EQ(ReadFile(c.path), c.expected);
        EXPECT_EQ(ReadFile(old), before) << "the old file was written in place";
        struct stat st = {};
        ASSERT_EQ(stat(c.path, &st), 0);
        // The mask keeps the permission, set-id and sticky bits and drops the file type. A
        // replacement is a new inode, so the mode must be carried over to it; 0640, for example,
        // must come back as 0640.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        unlink(old.c_str());
    }
}
