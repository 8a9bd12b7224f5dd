// The time zone installed from zone files of this machine's tzdata, read back
// by the C library, and single lines of the NTP daemon's file.

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_time_zone.h"
#include "plat_time_zone.h"
#include "plat_sync_sim.h"
#include "plat_time_zone_sim.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/harness/step_cut.h"
#include "support/stand-ins/recorded_program.h"
#include "support/harness/syslog_capture.h"
#include "support/appliance/zone_files.h"

namespace {

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

// Changes the zone with KESTZoneSet in a sandboxed file tree and checks what it leaves behind: the
// zone file, the short text, the clock file and the settings line. The settings start out naming
// Tokyo, so the zone that a file names afterwards tells a finished change from one that was
// refused, cut short or failed on a sync. The reading side is checked as well: the name query with
// its buffer sizes, and the daylight-saving flag, which is taken from the UTC key of the clock
// file. The last test edits the NTP file line by line.
const std::string kSettings = "hostname=\"nas\"\ntimezone=\"Tokyo\"\n";

// Gives the tests zone files and settings, but no installed zone file or clock file. A test that
// needs an old state to be replaced or kept writes it first.
class TimeZone : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock file tells what the zone files say, as on the appliance.
        unsetenv("TZ");
        // The pairs name a zone in the sandbox and the tzdata file its content comes from. The
        // Unlisted file below is written past this helper, so it has zone data but no entry in the
        // zone list.
        kest::test::InstallZones({{"Fiji", "Pacific/Fiji"},
                                  {"Kwajalein", "Pacific/Kwajalein"},
                                  {"Berlin", "Europe/Berlin"},
                                  {"Tokyo", "Asia/Tokyo"}});
        // No daylight saving in its history either: the C library reads this one whole.
        WriteFile(std::string(KEST_ZONE_DIR) + "Unlisted",
                  ReadFile("/usr/share/zoneinfo/Pacific/Kwajalein"));
        // Tests that expect a failed call to change nothing compare the file with this whole text.
        WriteFile("/etc/kestinfo.conf", kSettings);
        kest::sandbox::MakeDirs("/etc/sysconfig");
        // Calls of cp are recorded, so a test can show that a zone was installed without running
        // it.
        kest::test::RecordCallsOf("/bin/cp");
    }

    // Reads the zone file that an installation takes its data from; comparing it with the
    // installed file shows byte for byte which zone is in place.
    static std::string Zone(const std::string &name)
    {
        return ReadFile(std::string(KEST_ZONE_DIR) + name);
    }
};

// The C library's reading of a POSIX zone text: its offset west of UTC in
// seconds, and whether it has daylight-saving rules.
std::pair<long, int> ParsedByTheCLibrary(const std::string &text)
{
    // tzset fills the process-wide timezone and daylight from TZ, so both are copied before TZ is
    // removed. The second tzset drops the text again; a TZ left set would hide the installed zone
    // file from the C library in later checks.
    setenv("TZ", text.c_str(), 1);
    tzset();
    std::pair<long, int> parsed{timezone, daylight};
    unsetenv("TZ");
    tzset();
    return parsed;
}

TEST_F(TimeZone, KwajaleinInstallsFiji)
{
    // The zone installed is not the one asked for: Kwajalein is turned into Fiji, and the zone
    // file, the short text, the clock's ZONE line and the stored name must agree on that.
    ASSERT_EQ(KESTZoneSet("Kwajalein"), 1);
    EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone("Fiji"));
    std::string fiji = kest::test::ZonePosixText("Pacific/Fiji");
    EXPECT_EQ(ReadFile(KEST_ZONE_TZ), fiji + "\n");
    // The offset counts seconds west of UTC, so a zone to the east is negative: Fiji is twelve
    // hours ahead, which gives -12 * 3600 = -43200. The record checked below holds the same offset
    // in minutes, -720.
    EXPECT_EQ(ParsedByTheCLibrary(fiji), std::make_pair(-12L * 3600, 0));
    EXPECT_EQ(ReadFile(KEST_ZONE_CLOCK), "ZONE=Timezone/Fiji\nUTC=false\nARC=false\n");
    EXPECT_EQ(ReadFile("/etc/kestinfo.conf"), "hostname=\"nas\"\ntimezone=\"Fiji\"\n");
    // Both start at 1, which is neither expected value, so the -720 and the 0 can only come from
    // the record.
    int minutesWest = 1;
    int dst = 1;
    ASSERT_TRUE(kest::tzsim::Recorded(minutesWest, dst));
    EXPECT_EQ(minutesWest, -720);
    EXPECT_EQ(dst, 0);
    EXPECT_EQ(kest::test::StandInCalls(), std::vector<std::string>{}) << "copied in place by cp";
    EXPECT_FALSE(Exists("/etc/sysconfig/clock.tmp"));
}

TEST_F(TimeZone, TheClockFileTellsTheNewZonesDaylightSaving)
{
    // Two zones within one second: the second must not be judged by the first.
    const struct {
        const char *zone;
        // The clock file's UTC value, "true" for the zone with daylight saving and "false" for the
        // two without.
        const char *utc;
        // The standard offset, whatever the season the test runs in: Berlin is one hour ahead of
        // UTC, so -60 and not -120.
        int minutesWest;
        int flag;
    } cases[] = {
        {"Berlin", "true", -60, 1},
        {"Fiji", "false", -720, 0},
        {"Berlin", "true", -60, 1},
        {"Tokyo", "false", -540, 0},
    };
    // The zones follow each other in one process without a pause, so zone data remembered from the
    // round before, or judged unchanged by a time in whole seconds, would give the wrong UTC value
    // or flag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_EQ(KESTZoneSet(c.zone), 1);
        EXPECT_EQ(ReadFile(KEST_ZONE_CLOCK),
                  std::string("ZONE=Timezone/") + c.zone + "\nUTC=" + c.utc + "\nARC=false\n");
        int minutesWest = 0;
        int dst = 1;
        ASSERT_TRUE(kest::tzsim::Recorded(minutesWest, dst));
        EXPECT_EQ(minutesWest, c.minutesWest);
        // Neither 0 nor 1, so a flag that was not written fails the check.
        int flag = -1;
        ASSERT_EQ(KESTZoneIsDayLightSaving(&flag), 0);
        EXPECT_EQ(flag, c.flag);
    }
    // The C library finds daylight-saving rules in Berlin's text too, which backs the flag of 1
    // expected above.
    EXPECT_EQ(ParsedByTheCLibrary(kest::test::ZonePosixText("Europe/Berlin")).second, 1);
}

TEST_F(TimeZone, UnknownAndHostileNamesChangeAndRunNothing)
{
    // The short text exists beforehand while the zone file and the clock do not, so the checks at
    // the end cover both a file that must keep its content and files that must not appear.
    WriteFile(KEST_ZONE_TZ, "JST-9\n");
    // Besides an unknown name there are paths that leave the zone folder, shell syntax, a space, a
    // newline and a quote. The last two follow a valid name, and would break the line or the
    // quotes that the settings file keeps the name in.
    const char *names[] = {
        "Mars",
        "../../../../etc/passwd",
        "/etc/passwd",
        "Fiji;touch /tmp/x",
        "$(touch /tmp/x)",
        "Fi ji",
        "Berlin/../Fiji",
        "Fiji\n",
        "",
        "Fiji\"",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // Cleared in each round, so the code read after the call belongs to this name and not to
        // the one before.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTZoneSet(name), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // Null is refused with a log line of its own, while a plain unknown name such as Mars gets as
    // far as a stat in the zone folder, as the path in the second message shows.
    EXPECT_EQ(KESTZoneSet(nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "KESTZoneSet(%d): szZone input null"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTZoneSet(%d): stat [/usr/share/zoneinfo/Timezone/Mars] failed"));
    EXPECT_FALSE(Exists(KEST_ZONE_LOCALTIME));
    EXPECT_FALSE(Exists(KEST_ZONE_CLOCK));
    EXPECT_FALSE(Exists("/tmp/x"));
    // Without this record the platform's time zone was not set for a refused name either.
    EXPECT_FALSE(Exists(PLAT_TIME_ZONE_RECORD));
    EXPECT_EQ(ReadFile(KEST_ZONE_TZ), "JST-9\n");
    EXPECT_EQ(ReadFile("/etc/kestinfo.conf"), kSettings);
    EXPECT_EQ(kest::test::StandInCalls(), std::vector<std::string>{});
}

// The short text and the clock file are replaced whole: the files they
// replace still hold what they held.
TEST_F(TimeZone, TheShortTextAndTheClockAreReplacedNotRewritten)
{
    WriteFile(KEST_ZONE_TZ, "JST-9\n");
    WriteFile(KEST_ZONE_CLOCK, "ZONE=Timezone/Tokyo\n");
    // A second hard link keeps the old inode within reach. Were the file rewritten in place, the
    // new text would show under the .before name too; when a new file takes over the name, JST-9
    // stays there.
    ASSERT_EQ(link(KEST_ZONE_TZ, "/etc/TZ.before"), 0);
    ASSERT_EQ(link(KEST_ZONE_CLOCK, "/etc/sysconfig/clock.before"), 0);
    ASSERT_EQ(KESTZoneSet("Berlin"), 1);
    EXPECT_EQ(ReadFile(KEST_ZONE_TZ), kest::test::ZonePosixText("Europe/Berlin") + "\n");
    EXPECT_EQ(ReadFile("/etc/TZ.before"), "JST-9\n");
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock.before"), "ZONE=Timezone/Tokyo\n");
}

TEST_F(TimeZone, AZoneMissingFromTheListKeepsTheOldShortText)
{
    WriteFile(KEST_ZONE_TZ, "JST-9\n");
    // The missing list entry does not fail the call: the zone file and the clock move to the new
    // zone, the short text stays as it was, and the gap is logged.
    ASSERT_EQ(KESTZoneSet("Unlisted"), 1);
    EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone("Unlisted"));
    EXPECT_EQ(ReadFile(KEST_ZONE_TZ), "JST-9\n");
    EXPECT_EQ(ReadFile(KEST_ZONE_CLOCK), "ZONE=Timezone/Unlisted\nUTC=false\nARC=false\n");
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR,
                               "KESTZoneSet (%d) Failed to get the short zone [Unlisted] from "
                               "[/usr/share/zoneinfo/Timezone/tzlist]"));
}

// The clock file is made afresh beside itself: a link planted where a
// temporary of a fixed name once stood is neither written through nor
// becomes the clock file.
TEST_F(TimeZone, ALinkPlantedBesideTheClockIsNotFollowed)
{
    WriteFile("/tmp/victim", "kept\n");
    ASSERT_EQ(symlink("/tmp/victim", "/etc/sysconfig/clock.tmp"), 0);
    ASSERT_EQ(KESTZoneSet("Berlin"), 1);
    EXPECT_EQ(ReadFile("/tmp/victim"), "kept\n");
    struct stat st = {};
    // lstat examines the name itself; stat would follow a link and report the victim as a regular
    // file.
    ASSERT_EQ(lstat(KEST_ZONE_CLOCK, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(KEST_ZONE_CLOCK), "ZONE=Timezone/Berlin\nUTC=true\nARC=false\n");
}

// The zone file the C library reads keeps its form: a copy is replaced
// whole, a cut leaves the old zone; a link is made anew, never written through
// into the zone file it leads to.
TEST_F(TimeZone, TheZoneFileIsReplacedWholeAndACutKeepsTheOldOne)
{
    WriteFile(KEST_ZONE_LOCALTIME, Zone("Tokyo"));
    // An unusual mode, so that keeping it can be told from giving the new file a default one.
    ASSERT_EQ(chmod(KEST_ZONE_LOCALTIME, 0600), 0);
    // Well into the zone file: the settings lines are shorter.
    EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(
        +[] { return KESTZoneSet("Berlin"); }, 200)))
        << "the cut came before the zone file was written";
    // The cut call ran in a child process, as its wait status shows, so what it left can be
    // examined here: the zone file and the settings still belong to Tokyo.
    EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone("Tokyo"));
    EXPECT_EQ(ReadFile("/etc/kestinfo.conf"), kSettings);

    ASSERT_EQ(link(KEST_ZONE_LOCALTIME, "/etc/localtime.before"), 0);
    ASSERT_EQ(KESTZoneSet("Berlin"), 1);
    EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone("Berlin"));
    EXPECT_EQ(ReadFile("/etc/localtime.before"), Zone("Tokyo")) << "written in place";
    struct stat st = {};
    ASSERT_EQ(lstat(KEST_ZONE_LOCALTIME, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "its mode stays";

    // A link stays a link, to the new zone's file.
    const std::string tokyo = ReadFile("/usr/share/zoneinfo/Asia/Tokyo");
    ASSERT_EQ(unlink(KEST_ZONE_LOCALTIME), 0);
    // Writing through this link would put Fiji's data into the zone folder's Tokyo file, and the
    // comparison with the machine's own Tokyo file would show it.
    ASSERT_EQ(symlink(KEST_ZONE_DIR "Tokyo", KEST_ZONE_LOCALTIME), 0);
    ASSERT_EQ(KESTZoneSet("Fiji"), 1);
    // readlink adds no NUL. The buffer starts zeroed and its last byte is held back, so the target
    // ends as a proper string.
    char target[256] = "";
    ASSERT_GT(readlink(KEST_ZONE_LOCALTIME, target, sizeof target - 1), 0);
    EXPECT_STREQ(target, KEST_ZONE_DIR "Fiji");
    EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone("Fiji"));
    EXPECT_EQ(Zone("Tokyo"), tokyo) << "written through the link";
    EXPECT_EQ(ReadFile(KEST_ZONE_CLOCK), "ZONE=Timezone/Fiji\nUTC=false\nARC=false\n");
}

// A zone file not on the medium with its name fails the call before the
// settings and the clock tell of the new zone.
TEST_F(TimeZone, AZoneFileThatCannotBeSyncedFailsAndLeavesTheClockAlone)
{
    using kest::syncsim::SyncScope;
    const struct {
        const char *what;
        // True starts the round from a symbolic link into the zone folder, false from a regular
        // copy.
        bool link;
        // The kind of sync that fails decides what is left. A failed file sync comes before the
        // new copy has taken the name, so Tokyo still shows; a failed folder sync comes after it,
        // so Fiji shows although the call returns -1.
        SyncScope scope;
        const char *zoneAfter;  // what /etc/localtime shows once it failed
    } cases[] = {
        {"a copy that cannot be synced", false, SyncScope::kFiles, "Tokyo"},
        {"a copy whose folder cannot be synced", false, SyncScope::kFolders, "Fiji"},
        {"a link whose folder cannot be synced", true, SyncScope::kFolders, "Fiji"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The result is ignored because there may be nothing to remove yet in the first round.
        unlink(KEST_ZONE_LOCALTIME);
        if (c.link) {
            ASSERT_EQ(symlink(KEST_ZONE_DIR "Tokyo", KEST_ZONE_LOCALTIME), 0);
        } else {
            WriteFile(KEST_ZONE_LOCALTIME, Zone("Tokyo"));
        }
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, c.scope), 0);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTZoneSet("Fiji"), -1);
        // An error number of 0 lifts the fault, so it does not reach the setup of the next round.
        ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
        EXPECT_EQ(ReadFile(KEST_ZONE_LOCALTIME), Zone(c.zoneAfter));
        EXPECT_FALSE(Exists(KEST_ZONE_CLOCK));
        EXPECT_EQ(ReadFile("/etc/kestinfo.conf"), kSettings);
    }
    // The message is worded as a cp command line, although KwajaleinInstallsFiji shows an
    // installation that runs no cp.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "KESTZoneSet(%d): call system[/bin/cp -f \"/usr/share/zoneinfo/Timezone/Fiji\" "
        "\"/etc/localtime\" > /dev/null 2>&1] failed"));
    // rfind from position 0 can only match at the start, so it returns 0 for a leftover such as
    // "localtime." with any suffix, while "localtime" itself passes.
    for (const auto &entry : std::filesystem::directory_iterator("/etc")) {
        EXPECT_NE(entry.path().filename().string().rfind("localtime.", 0), 0u)
            << entry.path() << " stayed";
    }
}

TEST_F(TimeZone, TheNameIsReadUnderTheSettingsLock)
{
    WriteFile("/etc/kestinfo.conf", "timezone=\"Europe/Berlin\"\n");  // 13 characters
    int needed = 0;
    // A null buffer of size 0 asks for the size alone: 13 characters and the NUL make 14.
    ASSERT_EQ(KESTZoneGet(nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 14);
    char small[4] = "abc";
    // Reset, so the 14 checked below comes from the failed call, which still has to report the
    // size it needs.
    needed = 0;
    EXPECT_EQ(KESTZoneGet(small, sizeof small, &needed), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 14);
    // Exactly the size reported must be enough, which guards against counting the NUL twice.
    char exact[14];
    ASSERT_EQ(KESTZoneGet(exact, sizeof exact, &needed), 0);
    EXPECT_STREQ(exact, "Europe/Berlin");

    // A null buffer is accepted with size 0, as above, but not with 5. A missing place for the
    // needed size and a negative size are refused as well.
    const struct {
        char *buf;
        int size;
        int *needed;
    } bad[] = {{nullptr, 5, &needed}, {exact, 14, nullptr}, {exact, -1, &needed}};
    for (const auto &c : bad) {
        EXPECT_EQ(KESTZoneGet(c.buf, c.size, c.needed), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    WriteFile("/etc/kestinfo.conf", "hostname=\"nas\"\n");
    EXPECT_EQ(KESTZoneGet(exact, sizeof exact, &needed), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    // The lock is free again after every call.
    EXPECT_EQ(QLIBCFileLock(0x800 | QLIB_LOCK_EXCLUSIVE, 0), 0);
}

TEST(DaylightSaving, IsTheClockFilesUtcKey)
{
    // The value counts as true in quotes and in capitals, while "yes" reads as 0 with success. A
    // missing key and a missing file are failures, not a plain 0.
    const struct {
        const char *clock;  // null: no clock file
        int result;
        int flag;
    } cases[] = {
        {"ZONE=Timezone/Berlin\nUTC=true\nARC=false\n", 0, 1},
        {"UTC=\"TRUE\"\n", 0, 1},
        {"ZONE=Timezone/Fiji\nUTC=false\nARC=false\n", 0, 0},
        {"UTC=yes\n", 0, 0},
        {"ZONE=Timezone/Fiji\n", -1, 0},
        {nullptr, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clock ? c.clock : "no file");
        if (c.clock != nullptr) {
            WriteFile(KEST_ZONE_CLOCK, c.clock);
        } else {
            unlink(KEST_ZONE_CLOCK);
        }
        // A failed call must still write 0, so the flag starts at a value that is neither answer.
        int flag = 7;
        EXPECT_EQ(KESTZoneIsDayLightSaving(&flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
    EXPECT_TRUE(kest::test::SyslogHas(LOG_ERR, "KESTZoneIsDayLightSaving: fail to get UTC"));
    EXPECT_EQ(KESTZoneIsDayLightSaving(nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogHas(LOG_ERR, "KESTZoneIsDayLightSaving: parameter error"));
}

TEST(NtpConf, LinesAreReplacedAppendedAndRemovedByKey)
{
    const std::string server = "server 0.pool.example iburst\n";
    const std::string prefer = "server 10.0.0.1 prefer\n";
    const std::string drift = "driftfile /var/lib/ntp/drift\n";
    // The overlong line has 7 + 130 + 7 = 144 characters. It does hold the key, so the call fails
    // and leaves the file alone; passing over the line would append a second "prefer" line beside
    // it.
    const struct {
        const char *what;
        std::string before;
        // A word looked for within a line, not only at its start: "prefer" ends its server line,
        // "driftfile" begins its own.
        const char *key;
        // The new text without a newline; null removes the matching line.
        const char *line;
        int result;
        std::string after;
    } cases[] = {
        {"append", server + drift, "prefer", "server 10.0.0.2 prefer", 0,
         server + drift + "server 10.0.0.2 prefer\n"},
        {"replace in place", server + prefer + drift, "prefer", "server 10.0.0.2 prefer", 0,
         server + "server 10.0.0.2 prefer\n" + drift},
        {"remove", server + prefer + drift, "driftfile", nullptr, 0, server + prefer},
        {"remove nothing", server + drift, "logfile", nullptr, 0, server + drift},
        {"comments never match", "# prefer none\n" + server, "prefer", "server 10.0.0.2 prefer", 0,
         "# prefer none\n" + server + "server 10.0.0.2 prefer\n"},
        {"a matching line too long to look up",
         server + "server " + std::string(130, 'x') + " prefer\n", "prefer",
         "server 10.0.0.2 prefer", -1, server + "server " + std::string(130, 'x') + " prefer\n"},
        {"no key", server, nullptr, "server 10.0.0.2 prefer", -1, server},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(KEST_NTP_CONF, c.before);
        EXPECT_EQ(KESTTimeConfUpdate(c.key, c.line), c.result);
        // The file is compared whole, so the order of the other lines counts, and a failed call
        // must leave it as it was.
        EXPECT_EQ(ReadFile(KEST_NTP_CONF), c.after);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "time_update_conf.cpp (%d) Failed to get line in ntp.conf (0x100)"));
}

}  // namespace
