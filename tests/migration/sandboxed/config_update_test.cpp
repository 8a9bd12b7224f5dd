/*
 * Drives ConfigUpdateRun over a small table of fake steps and ConfigUpdateInfoGet over version
 * files written to /tmp. A fake step notes its row number in a global list and fails when a second
 * global list names it, so a test sets up both lists, runs the walk, then compares the numbers,
 * the result and the syslog records. Both lists outlive a test, so one that relies on them has to
 * reset them first. The walks need the sandbox's marker file in the root, which one test moves
 * away for the length of a single call.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "migration_config_update.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::SyslogLike;
using kest::test::WriteFile;

namespace {

// A step takes no argument and the table holds bare function pointers, so globals are the way for
// a test to see which rows ran and to choose which fail.
std::vector<int> ran;
std::vector<int> failing;

// Each N makes a function of its own, so a row's pointer carries the row's number.
template <int N>
int Step()
{
    // Noted before the failure check, so a failing row still counts as one that ran.
    ran.push_back(N);
    for (int f : failing) {
        if (f == N) {
            return -1;
        }
    }
    return 0;
}

// Rows are numbered by their place; the builds are out of order on purpose.
const CONFIG_UPDATE_ENTRY kTable[] = {
    {0, Step<0>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, Step<1>, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {3199, Step<2>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3134, Step<3>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3202, Step<4>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3738, Step<5>, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {3736, Step<6>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0xFFFFFFF0u, Step<7>, CONFIG_UPDATE_BEFORE_SCEMD_START},
    {0, nullptr, CONFIG_UPDATE_ALL},
    {0, Step<9>, CONFIG_UPDATE_ALL},  // past the end: never runs
};

// The rows are places in kTable, in the order in which they must run.
struct WalkCase {
    uint32_t build;
    CONFIG_UPDATE_EVENT event;
    std::vector<int> rows;
};

TEST(ConfigUpdateRun, RunsTheRowsOfTheEventFromThePreviousBuildOn)
{
    // A row is due when its build is 0 or not below the previous build. From 3202, rows 2 (3199)
    // and 3 (3134) are skipped while row 4, at exactly 3202, runs; from 3000 both come back. Table
    // order holds even where builds fall, so row 5 (3738) runs before row 6 (3736). Row 8 has no
    // step and ends the walk, even for CONFIG_UPDATE_ALL.
    const WalkCase cases[] = {
        {3202, CONFIG_UPDATE_ALL, {0, 1, 4, 5, 6, 7}},
        {3202, CONFIG_UPDATE_BEFORE_SERVICE_START, {0, 4, 6}},
        {3202, CONFIG_UPDATE_BEFORE_NETWORK_START, {1, 5}},
        {3202, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE, {}},
        {3000, CONFIG_UPDATE_BEFORE_SERVICE_START, {0, 2, 3, 4, 6}},
        // Builds compare unsigned: only the huge row is still needed.
        {0x80000000u, CONFIG_UPDATE_ALL, {0, 1, 7}},
    };
    for (const WalkCase &c : cases) {
        ran.clear();
        failing.clear();
        EXPECT_EQ(ConfigUpdateRun(c.build, c.event, kTable), 0);
        EXPECT_EQ(ran, c.rows) << "build " << c.build << ", event " << c.event;
    }
    // The line is expected at LOG_ERR although nothing failed: progress is logged at that priority
    // too.
    EXPECT_TRUE(SyslogLike(LOG_ERR, "libconfigupdate:%d update config for version: 3738"));
}

TEST(ConfigUpdateRun, KeepsGoingPastFailingRows)
{
    ran.clear();
    // Rows 0 and 6 are the first and last due for this event, with row 4 between them. Row 4 must
    // still run after the first failure, and the result must still be -1.
    failing = {0, 6};
    EXPECT_EQ(ConfigUpdateRun(3202, CONFIG_UPDATE_BEFORE_SERVICE_START, kTable), -1);
    EXPECT_EQ(ran, (std::vector<int>{0, 4, 6}));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "libconfigupdate:%d failed to update config for version: 3202"));
    // This record names the failed row's own build, 3736 for row 6, whereas the summary above
    // names the previous build that was passed in. Row 4 has build 3202 and succeeds, so no such
    // record may exist for 3202.
    EXPECT_TRUE(SyslogLike(LOG_ERR, "libconfigupdate:%d failed to exec 3736"));
    EXPECT_FALSE(SyslogLike(LOG_ERR, "libconfigupdate:%d failed to exec 3202"));
}

TEST(ConfigUpdateRun, AnEmptyTableSucceeds)
{
    ran.clear();
    // Starting at row 8 puts the end mark first, so the walk has nothing to do and succeeds. A
    // null table is an error instead.
    EXPECT_EQ(ConfigUpdateRun(1, CONFIG_UPDATE_ALL, kTable + 8), 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ConfigUpdateRun(1, CONFIG_UPDATE_ALL, nullptr), -1);
}

// Without the sandbox's marker this could be any machine: not one row runs.
TEST(ConfigUpdateRun, RunsNothingOffAnApplianceRoot)
{
    ran.clear();
    failing.clear();
    ASSERT_EQ(rename("/.kestsandbox", "/.kestsandbox.away"), 0);
    // Every row up to the end mark would be due from build 1, so an empty list can come only from
    // the missing marker. The result is kept and checked after the marker is back, so a failed
    // check cannot leave the root without it.
    int result = ConfigUpdateRun(1, CONFIG_UPDATE_ALL, kTable);
    ASSERT_EQ(rename("/.kestsandbox.away", "/.kestsandbox"), 0);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "libconfigupdate:%d not on an appliance root: no migration step runs"));
}

TEST(ConfigUpdateInfoGet, NamesEveryEventExactly)
{
    WriteFile("/tmp/VERSION", "buildnumber=\"3202\"\nsmallfixnumber=\"7\"\n");
    const std::pair<const char *, CONFIG_UPDATE_EVENT> events[] = {
        {"before_network_start", CONFIG_UPDATE_BEFORE_NETWORK_START},
        {"before_space_assemble", CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
        {"before_scemd_start", CONFIG_UPDATE_BEFORE_SCEMD_START},
        {"before_service_start", CONFIG_UPDATE_BEFORE_SERVICE_START},
        {"all", CONFIG_UPDATE_ALL},
    };
    for (const auto &[name, event] : events) {
        CONFIG_UPDATE_INFO info = {};
        ASSERT_EQ(ConfigUpdateInfoGet("/tmp/VERSION", name, &info), 0) << name;
        EXPECT_EQ(info.event, event);
        EXPECT_EQ(info.vxmversion, 3202u);
        EXPECT_EQ(info.smallfixnumber, 7);
    }
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "libconfigupdate:%d Original info before upgrade, vxmversion: 3202, smallfixnumber: 7, event: all"));

    CONFIG_UPDATE_INFO info = {};
    // Neither case nor a trailing blank is forgiven, and the rejected name is logged as it was
    // given.
    for (const char *name : {"All", "before_service_start ", "boot", ""}) {
        EXPECT_EQ(ConfigUpdateInfoGet("/tmp/VERSION", name, &info), -1) << name;
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("libconfigupdate:%d bad parameters: ") + name));
    }
}

TEST(ConfigUpdateInfoGet, NeedsAPreviousBuild)
{
    // A missing smallfixnumber is tolerated and reported as -1, but without a usable buildnumber
    // the call fails. A build of 0 is refused like text that is no number, and the log shows the
    // text found in the file.
    struct {
        const char *content;
        int result;
        const char *line;
    } cases[] = {
        {"buildnumber=\"3202\"\n", 0,
         "Original info before upgrade, vxmversion: 3202, smallfixnumber: -1, event: all"},
        {"smallfixnumber=\"2\"\n", -1, "failed to get buildnumber from /tmp/VERSION"},
        {"buildnumber=\"0\"\n", -1, "bad original version number: 0, event: all"},
        {"buildnumber=\"none\"\n", -1, "bad original version number: none, event: all"},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/VERSION", c.content);
        CONFIG_UPDATE_INFO info = {};
        EXPECT_EQ(ConfigUpdateInfoGet("/tmp/VERSION", "all", &info), c.result) << c.content;
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("libconfigupdate:%d ") + c.line)) << c.line;
    }
    CONFIG_UPDATE_INFO info = {};
    EXPECT_EQ(ConfigUpdateInfoGet("/tmp/missing", "all", &info), -1);
    EXPECT_EQ(ConfigUpdateInfoGet(nullptr, "all", &info), -1);
    EXPECT_EQ(ConfigUpdateInfoGet("/tmp/VERSION", "all", nullptr), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "libconfigupdate:%d bad parameters"));
}

}  // namespace
