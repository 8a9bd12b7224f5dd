// The step that moves the web server's CA certificate to the certificate
// folder: the old file goes only once its copy is on the medium.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "migration_steps.h"
#include "plat_sync_sim.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Runs UpdateServerCaCrt once with working syncs and once with failing ones, and ties the fate of
// the old certificate to the result. When the step returns 0 the old file is gone; when it returns
// -1 the file is still there. The sync error is set just before the call and cleared before the
// files are checked.
constexpr const char *kOldCertificate = "/usr/kest/apache/conf/server-ca.crt";
constexpr const char *kNewCertificate = "/usr/kest/etc/ssl/ssl.intercrt/server-ca.crt";

TEST(CertificateMove, TheOldFileGoesOnlyOnceTheCopyIsSynced)
{
    struct Case {
        const char *what;
        int syncError;
        int result;
    } cases[] = {
        {"synced", 0, 0},
        {"the medium fails", EIO, -1},
    };
    kest::test::MountVolume("/usr/kest/etc", 1 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kOldCertificate, "-----BEGIN CERTIFICATE-----\n");
        ASSERT_EQ(kest::syncsim::FailSyncs("/usr/kest/etc", c.syncError), 0);
        EXPECT_EQ(UpdateServerCaCrt(), c.result);
        ASSERT_EQ(kest::syncsim::FailSyncs("/usr/kest/etc", 0), 0);
        EXPECT_EQ(Exists(kOldCertificate), c.result != 0);
        EXPECT_EQ(ReadFile(kNewCertificate), "-----BEGIN CERTIFICATE-----\n");
    }
    // EIO is 5 on Linux, hence the number and the text expected from the failing round.
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, std::string("updater_lib:%d fail to sync ") +
                                                    kNewCertificate +
                                                    ".(errno:5/Input/output error)"));
}

}  // namespace
