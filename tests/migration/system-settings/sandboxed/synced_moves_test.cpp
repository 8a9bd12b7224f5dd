// The migration steps that leave a file's content elsewhere and remove the
// file: the CA certificate's move and the event logs' conversion. The old
// file goes only once what replaces it is on the medium.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "migration_steps.h"
#include "plat_sync_sim.h"
#include "support/appliance/appliance.h"
#include "support/formats/ring_log.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

struct Step {
    const char *name;
    int (*run)();
    const char *volume;  // where the replacement goes
    const char *source;
    const char *target;
    std::string content;
    bool copied;                 // the target holds the source's bytes
    const char *syncFailureLog;  // nullptr: none checked
};

std::vector<Step> Steps()
{
    return {
        {"the CA certificate", UpdateServerCaCrt, "/usr/kest/etc",
         "/usr/kest/apache/conf/server-ca.crt", "/usr/kest/etc/ssl/ssl.intercrt/server-ca.crt",
         "-----BEGIN CERTIFICATE-----\n", true,
         "updater_lib:%d fail to sync /usr/kest/etc/ssl/ssl.intercrt/server-ca.crt."
         "(errno:5/Input/output error)"},
        {"an event log", UpdateLogConvert, "/var/log/kestlog", "/var/log/kestsys.log",
         "/var/log/kestlog/kestsys.log",
         kest::test::RingLogFromText("1\t1700000000\t0x11100001\tadmin\tphotos\n"), false, nullptr},
    };
}

TEST(SyncedMoves, TheOldFileGoesOnlyOnceItsReplacementIsSynced)
{
    struct Case {
        const char *what;
        int syncError;
        int result;
    } cases[] = {
        {"synced", 0, 0},
        {"the medium fails", EIO, -1},
    };
    // The event logs' texts, without which no log is converted.
    WriteFile("/usr/kest/kestsdk/texts/enu/events", "");
    for (const Step &step : Steps()) {
        SCOPED_TRACE(step.name);
        kest::test::MountVolume(step.volume, 1 << 20);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            WriteFile(step.source, step.content);
            ASSERT_EQ(kest::syncsim::FailSyncs(step.volume, c.syncError), 0);
            EXPECT_EQ(step.run(), c.result);
            ASSERT_EQ(kest::syncsim::FailSyncs(step.volume, 0), 0);
            EXPECT_EQ(Exists(step.source), c.result != 0);
            if (Exists(step.source)) {
                EXPECT_EQ(ReadFile(step.source), step.content);
            }
            EXPECT_TRUE(Exists(step.target));
            if (step.copied) {
                EXPECT_EQ(ReadFile(step.target), step.content);
            }
        }
        if (step.syncFailureLog != nullptr) {
            EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, step.syncFailureLog));
        }
    }
}

}  // namespace
