// The step that turns the binary event logs into text logs: a binary log goes
// only once its text log is on the medium.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#include "migration_steps.h"
#include "plat_sync_sim.h"
#include "support/appliance/appliance.h"
#include "support/formats/ring_log.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Feeds UpdateLogConvert the same ring log of one record twice, first with working syncs and then
// with failing ones. The binary log is gone when the step returns 0 and stays when it returns -1.
// The sync error on the text log's folder is set just before the step and cleared right after it.
constexpr const char *kBinaryLog = "/var/log/kestsys.log";
constexpr const char *kTextLog = "/var/log/kestlog/kestsys.log";

TEST(LogConvert, TheBinaryLogGoesOnlyOnceTheTextLogIsSynced)
{
    struct Case {
        const char *what;
        int syncError;
        int result;
    } cases[] = {
        {"synced", 0, 0},
        {"the medium fails", EIO, -1},
    };
    kest::test::MountVolume("/var/log/kestlog", 1 << 20);
    WriteFile("/usr/kest/kestsdk/texts/enu/events", "");
    const std::string binary =
        kest::test::RingLogFromText("1\t1700000000\t0x11100001\tadmin\tphotos\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, since a successful step removes it.
        WriteFile(kBinaryLog, binary);
        ASSERT_EQ(kest::syncsim::FailSyncs("/var/log/kestlog", c.syncError), 0);
        EXPECT_EQ(UpdateLogConvert(), c.result);
        ASSERT_EQ(kest::syncsim::FailSyncs("/var/log/kestlog", 0), 0);
        EXPECT_EQ(Exists(kBinaryLog), c.result != 0);
        EXPECT_TRUE(Exists(kTextLog));
        if (Exists(kBinaryLog)) {
            // What stays must be unchanged to the byte, so that a later walk still has the whole
            // log to convert.
            EXPECT_EQ(ReadFile(kBinaryLog), binary);
        }
    }
}

}  // namespace
