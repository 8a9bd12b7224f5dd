#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "updater_fixture.h"

using namespace kest::test;

namespace {

const std::string kInjected = "/volume1/upd@te/updater";

std::vector<std::string> StepsRun()
{
    return Exists("/tmp/migration.steps") ? Lines(ReadFile("/tmp/migration.steps"))
                                          : std::vector<std::string>();
}

class ConfigUpgrade : public testing::Test {
protected:
    void SetUp() override
    {
        MountVolume("/volume1", 256ull << 20);  // room for the built programs the tests install
        SetUpAppliance(SystemVersion(), true);
        InstallUpdater(kInjected, UPDATER_INJECTED_PROGRAM);
    }
};

// The test build's tables (tests/updater/tables): table 1 holds build-0 rows
// t1-a (service start) and t1-b (network start), then rows of builds 3199,
// 3202, 3134, 3738 (network start) and 3736; table 2 holds build-0 rows of
// space assembly, service start, network start and service start.
TEST_F(ConfigUpgrade, WalksBothTablesForTheEvent)
{
    struct {
        const char *event;
        const char *build;
        std::string failing;
        std::vector<std::string> steps;
        int status;
    } cases[] = {
        {"before_service_start", "3202", "", {"t1-a", "t1-d", "t1-g", "t2-b", "t2-d"}, 0},
        {"before_network_start", "3202", "", {"t1-b", "t1-f", "t2-c"}, 0},
        {"all", "3737", "", {"t1-a", "t1-b", "t1-f", "t2-a", "t2-b", "t2-c", "t2-d"}, 0},
        {"before_scemd_start", "3202", "", {}, 0},
        {"before_service_start",
         "3000",
         "t1-a\nt1-c\n",
         {"t1-a", "t1-c", "t1-d", "t1-e", "t1-g", "t2-b", "t2-d"},
         255},
        {"before_service_start", "3202", "t2-d\n", {"t1-a", "t1-d", "t1-g", "t2-b", "t2-d"}, 255},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/prev/VERSION", std::string("buildnumber=\"") + c.build + "\"\n");
        WriteFile("/tmp/migration.fail", c.failing);
        WriteFile("/tmp/migration.steps", "");
        ProgramRun run = Launch(kInjected, {"-c", c.event, "-p", "/tmp/prev/VERSION"});
        EXPECT_EQ(run.status, c.status) << c.event << " " << c.build;
        EXPECT_EQ(StepsRun(), c.steps) << c.event << " " << c.build;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "libconfigupdate:%d failed to exec 3199"));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "libconfigupdate:%d failed to update config for version: 3000"));
}

TEST_F(ConfigUpgrade, WithoutAReadableVersionNothingRuns)
{
    WriteFile("/tmp/prev/VERSION", "smallfixnumber=\"3\"\n");
    ProgramRun run = Launch(kInjected, {"-c", "all", "-p", "/tmp/prev/VERSION"});
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(StepsRun().empty());
}

// No shipped row runs at the hardware daemon's start: that walk succeeds on
// any tree. (What the shipped rows do is the business of tests/migration.)
TEST_F(ConfigUpgrade, TheShippedTablesWalkCleanly)
{
    InstallUpdater("/volume1/upd@te/updater-shipped");
    WriteFile("/tmp/prev/VERSION", "buildnumber=\"3202\"\nsmallfixnumber=\"2\"\n");
    ProgramRun run = Launch("/volume1/upd@te/updater-shipped",
                            {"-c", "before_scemd_start", "-p", "/tmp/prev/VERSION"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "libconfigupdate:%d Original info before upgrade, vxmversion: 3202, smallfixnumber: 2, event: before_scemd_start"));
}

}  // namespace
