// The Apple file service's transports and state, and the Time Machine share.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_afp.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

using kest::test::WriteFile;
using kest::test::WriteSettings;
using Runs = std::vector<std::string>;

namespace {

// Runs the Apple file service calls against configuration files at their fixed system paths and
// checks what comes back. A test first writes the file its calls read, then compares return
// values, the library's error code, settings read back from disk and the rc scripts that ran. The
// settings file is state shared between tests, so no test may count on what an earlier one left in
// it. The Time Machine setters change that file and restart the announcer when the target changes,
// so those tests check both effects together.
constexpr const char *kSettings = "/etc/kestinfo.conf";
constexpr const char *kAfpdConf = "/usr/kest/etc/afpd.conf";
// Compared as a whole list, so a second restart or a run of another script fails the test too.
const Runs kAnnouncerRestart = {"S99avahi.sh restart"};

// A missing key reads as "(absent)" and a key with an empty value as "", and the tests below rely
// on telling the two apart.
std::string Setting(const char *key)
{
    return kest::test::SettingValue(kSettings, key);
}

}  // namespace

TEST(Afp, TransportsAreTheSecondAndThirdWordsOfTheServerEntry)
{
    // Position decides: the first word is skipped, the second is tested for TCP and the third for
    // DDP. Matching is case-sensitive, so "-TCP -DDP" is a complete entry with no transport and
    // gives 0, while an entry that is too short gives -1, even when a full one follows it.
    const struct {
        const char *conf;
        int transports;
    } cases[] = {
        {"- -tcp -ddp\n", KEST_AFP_TCP | KEST_AFP_DDP},
        {"- -tcp -noddp\n", KEST_AFP_TCP},
        {"- -notcp -ddp\n", KEST_AFP_DDP},
        {"\t\"Kest\"  -tcp\t -noddp -uamlist uams_dhx.so\n# - -notcp\n", KEST_AFP_TCP},
        {"- -TCP -DDP\n", 0},
        {"- -tcp\n- -tcp -ddp\n", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conf);
        WriteFile(kAfpdConf, c.conf);
        EXPECT_EQ(KESTAFPNetworkQuery(), c.transports);
    }
    ASSERT_EQ(unlink(kAfpdConf), 0);
    // Cleared first, so that the code read below must come from this call and not from an earlier
    // failure.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTAFPNetworkQuery(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

TEST(Afp, RunsWhenSwitchedOnAndItsDaemonIsThere)
{
    // Lives until the end of the test, so the zeros in the loop come from the switch and not from
    // a missing daemon.
    kest::test::NamedProcess afpd("/usr/sbin/afpd", {}, "/var/run/afpd.pid");
    const struct {
        const char *runafp;  // null: no key
        int running;
    } cases[] = {{"yes", 1}, {"on", 1}, {"no", 0}, {"NO", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runafp ? c.runafp : "(absent)");
        WriteSettings(kSettings,
                      c.runafp
                          ? std::vector<std::pair<std::string, std::string>>{{"runafp", c.runafp}}
                          : std::vector<std::pair<std::string, std::string>>{});
        EXPECT_EQ(KESTAFPIsRunning(), c.running);
    }
    WriteSettings(kSettings, {{"runafp", "yes"}});
    // The switch is on and the daemon still lives, but the pid file now names another process
    // number, so the answer has to follow the pid file.
    WriteFile("/var/run/afpd.pid", "999999\n");
    EXPECT_EQ(KESTAFPIsRunning(), 0);
}

TEST(TimeMachine, TheShareIsReadCutToTheBuffer)
{
    char name[16] = "untouched";
    WriteSettings(kSettings, {});
    EXPECT_EQ(KESTAFPTimeMachineGet(name, sizeof name), 0);
    // An empty value counts as no share, just like a missing key: both give 0 and not an error.
    WriteSettings(kSettings, {{"time_machine_share", ""}});
    EXPECT_EQ(KESTAFPTimeMachineGet(name, sizeof name), 0);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_DEBUG, "afp_time_machine_get.cpp:%d key time_machine_share is not found"));

    WriteSettings(kSettings, {{"time_machine_share", "Backup"}});
    EXPECT_EQ(KESTAFPTimeMachineGet(name, sizeof name), 1);
    EXPECT_STREQ(name, "Backup");
    // Three bytes hold two characters and the terminator, so "Backup" becomes "Ba". The result is
    // still 1, which means a caller can't tell from it that the name was cut.
    EXPECT_EQ(KESTAFPTimeMachineGet(name, 3), 1);
    EXPECT_STREQ(name, "Ba");

    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTAFPTimeMachineGet(name, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTAFPTimeMachineGet(nullptr, 16), -1);
    // A missing settings file is an error, -1, unlike a file that merely lacks the key, which
    // gives 0 above.
    ASSERT_EQ(unlink(kSettings), 0);
    EXPECT_EQ(KESTAFPTimeMachineGet(name, sizeof name), -1);
}

TEST(TimeMachine, ARenamedTargetKeepsBeingTheTarget)
{
    kest::test::InstallRcScript("S99avahi.sh");
    // The old name is compared with the stored target ignoring case, so "backup" matches "Backup".
    // With an old name that doesn't match, or with no target stored, nothing is written. A null
    // old name sets the target whatever was stored before.
    const struct {
        const char *stored;  // null: no target
        const char *oldName;
        const char *newName;
        const char *target, *map;
        bool announced;
    } cases[] = {
        {"backup", "Backup", "Backup2", "Backup2", "Backup2", true},
        {"Backup", "Media", "Media2", "Backup", "(absent)", false},
        {nullptr, "Backup", "Backup2", "(absent)", "(absent)", false},
        {"Backup", nullptr, "Photos", "Photos", "Photos", true},
        {nullptr, nullptr, "Photos", "Photos", "Photos", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.oldName ? c.oldName : "(none)") + " to " + c.newName);
        WriteSettings(
            kSettings,
            c.stored
                ? std::vector<std::pair<std::string, std::string>>{{"time_machine_share", c.stored}}
                : std::vector<std::pair<std::string, std::string>>{});
        // The call returns 0 even when it changes nothing, so the recorded runs and the two keys
        // are what show whether the rename took effect.
        Runs runs = kest::test::RcScriptRunsDuring(
            [&] { EXPECT_EQ(KESTAFPTimeMachineSet(c.oldName, c.newName), 0); });
        EXPECT_EQ(Setting("time_machine_share"), c.target);
        EXPECT_EQ(Setting("time_machine_share_map"), c.map);
        EXPECT_EQ(runs, c.announced ? kAnnouncerRestart : Runs{});
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTAFPTimeMachineSet("Backup", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(TimeMachine, DeletingTheTargetClearsItAndKeepsTheMap)
{
    kest::test::InstallRcScript("S99avahi.sh");
    WriteSettings(kSettings,
                  {{"time_machine_share", "Backup"}, {"time_machine_share_map", "Backup"}});
    // Deleting a share that is not the target succeeds, but must neither touch the setting nor
    // restart the announcer.
    Runs runs =
        kest::test::RcScriptRunsDuring([] { EXPECT_EQ(KESTAFPTimeMachineDel("Media"), 0); });
    EXPECT_EQ(Setting("time_machine_share"), "Backup");
    EXPECT_EQ(runs, Runs{});

    runs = kest::test::RcScriptRunsDuring([] { EXPECT_EQ(KESTAFPTimeMachineDel("BACKUP"), 0); });
    EXPECT_EQ(Setting("time_machine_share"), "");
    // The whole file is compared because the key has to stay with an empty value, and the map has
    // to keep the old name.
    EXPECT_EQ(kest::test::ReadFile(kSettings),
              "time_machine_share=\"\"\ntime_machine_share_map=\"Backup\"\n");
    EXPECT_EQ(runs, kAnnouncerRestart);

    // The map still says "Backup" here, but the emptied target decides, so there is no second
    // restart.
    runs = kest::test::RcScriptRunsDuring([] { EXPECT_EQ(KESTAFPTimeMachineDel("Backup"), 0); });
    EXPECT_EQ(runs, Runs{}) << "no target any more";
    EXPECT_EQ(KESTAFPTimeMachineDel(nullptr), -1);
}
