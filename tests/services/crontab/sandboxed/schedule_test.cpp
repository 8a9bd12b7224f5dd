// Crontab schedules on a real /etc/crontab, checked by cron's own parser, with
// a crond that records the signals it gets.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "kest_schedule.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::ReadFile;
using kest::test::WriteFile;
using Signals = std::vector<std::string>;

// Holds a setting, a comment and a job of the system's own, all of which have to survive each
// change. It ends in a line feed because the tests build their expected files by appending lines
// to it.
const std::string kHeader =
    "SHELL=/bin/sh\n# m h dom mon dow user\tcommand\n"
    "17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n";

// Builds a record without checking it, so that out-of-range values can be made as well. Bit n of
// the mask is weekday n, with Sunday as 0: 62 is 2+4+8+16+32, Monday to Friday. Fields without a
// parameter stay zero.
KESTSCHEDULE Schedule(int mask, int start, int end, int interval, int minute,
                      const char *command = "/usr/bin/job")
{
    KESTSCHEDULE s;
    memset(&s, 0, sizeof s);
    s.weekdayMask = mask;
    s.startHour = start;
    s.endHour = end;
    s.hourInterval = interval;
    s.minute = minute;
    snprintf(s.szCommand, sizeof s.szCommand, "%s", command);
    return s;
}

// cron's own check of the whole file, as a user crontab: the time fields are
// read alike, "root" becomes the start of the command.
bool CronAccepts()
{
    kest::sandbox::MakeDirs("/var/spool/cron/crontabs");
    // With -n the file is checked but not installed, so the check can be repeated after each write
    // and leaves nothing behind for the next.
    return kest::sandbox::RunProgram({"/usr/bin/crontab", "-n", KEST_SCHEDULE_CRONTAB}) == 0;
}

mode_t Mode(const char *path)
{
    struct stat st;
    // A file that cannot be examined gives 0, which fails the comparison with 0644 as well.
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each test gets a fresh object, hence its own crond, which is running before SetUp writes the
// starting crontab.
class Crontab : public testing::Test {
protected:
    // The mode is deliberately not 0644, so that finding 0644 later proves the writer set it.
    void SetUp() override { WriteFile(KEST_SCHEDULE_CRONTAB, kHeader, 0600); }

    // TakeSignals has to hand out just the signals since the last call: the tests take them after
    // each step and expect exactly one HUP, or none.
    kest::test::NamedProcess crond_{"/usr/sbin/crond", {}, KEST_SCHEDULE_CROND_PID};
};

TEST_F(Crontab, WritesTheLineCronReadsAndReadsItBack)
{
    // Monday to Friday at 8:05, 12:05, 16:05 and 20:05.
    KESTSCHEDULE s = Schedule(62, 8, 20, 4, 5);
    ASSERT_EQ(KESTScheduleSet(&s, 0), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              kHeader + "5\t8-20/4\t*\t*\t1,2,3,4,5\troot\t/usr/bin/job\n");
    EXPECT_EQ(Mode(KEST_SCHEDULE_CRONTAB), 0644u);
    EXPECT_EQ(crond_.TakeSignals(), Signals{"HUP"});
    EXPECT_TRUE(CronAccepts());

    // Cleared first, so that each value found below was put there by the read.
    KESTSCHEDULE read;
    memset(&read, 0, sizeof read);
    // 1 means the line was found and read, 0 that there is none for the command, and -1 a bad
    // argument or a line that cannot be read.
    ASSERT_EQ(KESTScheduleGet("/usr/bin/job", &read), 1);
    EXPECT_EQ(read.weekdayMask, 62);
    EXPECT_EQ(read.startHour, 8);
    EXPECT_EQ(read.endHour, 20);
    EXPECT_EQ(read.hourInterval, 4);
    EXPECT_EQ(read.minute, 5);
    // Derived from the hours, as the record written did not set it: (20 - 8) / 4 + 1 = 4 runs a
    // day.
    EXPECT_EQ(read.repeatCount, 4);
    EXPECT_STREQ(read.szCommand, "/usr/bin/job");
}

TEST_F(Crontab, RecordsOutOfRangeAreRefusedAndNothingIsWritten)
{
    // Each row breaks one rule. Mask 0x80 has no bit for a real weekday and so counts as empty. A
    // line feed in a command would end the crontab line and make the rest a line of its own, so it
    // must be refused before anything is written.
    const struct {
        const char *what;
        KESTSCHEDULE schedule;
    } cases[] = {
        {"no weekday", Schedule(0, 8, 8, 0, 0)},
        {"only bits above Saturday", Schedule(0x80, 8, 8, 0, 0)},
        {"start hour 24", Schedule(1, 24, 24, 0, 0)},
        {"negative start hour", Schedule(1, -1, 8, 0, 0)},
        {"end hour below the start", Schedule(1, 9, 8, 1, 0)},
        {"interval 24", Schedule(1, 0, 23, 24, 0)},
        {"minute 60", Schedule(1, 8, 8, 0, 60)},
        {"negative minute", Schedule(1, 8, 8, 0, -1)},
        {"empty command", Schedule(1, 8, 8, 0, 0, "")},
        {"command with a newline", Schedule(1, 8, 8, 0, 0, "/bin/true\n* * * * * root /bin/evil")},
        {"command with a carriage return", Schedule(1, 8, 8, 0, 0, "/bin/true\r")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rules are the same with and without the signal, and for replacing and appending, so
        // each record goes through all four combinations.
        for (auto set : {KESTScheduleSet, KESTScheduleSetNoHup}) {
            for (int append : {0, 1}) {
                QLIBCErrSetCode(QLIB_ERR_NONE);
                EXPECT_EQ(set(&c.schedule, append), -1);
                EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
            }
        }
    }
    EXPECT_EQ(KESTScheduleSet(nullptr, 0), -1);
    // Looked at once after all the calls: any one of them that wrote or signalled would show here.
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader);
    EXPECT_EQ(crond_.TakeSignals(), Signals{});
    // The message of the row whose end hour is below its start: start 9, minute 0 and end 8 can be
    // seen in its numbers.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTScheduleSet(%d): time or command error 9,0,1,8,/usr/bin/job"));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "KESTScheduleSet(%d): PKESTSCHEDULE is NULL"));
}

TEST_F(Crontab, FieldsAreWrittenAsCronReadsThemAndReadBack)
{
    // Interval and repeat are given as read back, since the line cannot carry everything. With
    // start equal to end, or an interval of 0, just the start hour is written: 8 to 8 every 4
    // becomes "8" and reads as interval 0, one run. "0-23/23" stands for hours 0 and 23, hence two
    // runs.
    const struct {
        KESTSCHEDULE schedule;
        const char *line;
        int interval;  // as read back
        int repeat;
    } cases[] = {
        {Schedule(62, 8, 20, 4, 5), "5\t8-20/4\t*\t*\t1,2,3,4,5\troot\t/usr/bin/job", 4, 4},
        {Schedule(62, 8, 8, 4, 5), "5\t8\t*\t*\t1,2,3,4,5\troot\t/usr/bin/job", 0, 1},
        {Schedule(127, 0, 0, 0, 0), "0\t0\t*\t*\t*\troot\t/usr/bin/job", 0, 1},
        {Schedule(0xFF, 23, 23, 0, 59), "59\t23\t*\t*\t*\troot\t/usr/bin/job", 0, 1},
        {Schedule(0x41, 6, 9, 0, 30), "30\t6\t*\t*\t0,6\troot\t/usr/bin/job", 0, 1},
        {Schedule(1, 0, 23, 23, 0), "0\t0-23/23\t*\t*\t0\troot\t/usr/bin/job", 23, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // All records share one command, so replacing takes out the line of the previous case and
        // the file is again the header and one line.
        ASSERT_EQ(KESTScheduleSetNoHup(&c.schedule, 0), 0);
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader + c.line + "\n");
        EXPECT_TRUE(CronAccepts());
        KESTSCHEDULE read;
        memset(&read, 0, sizeof read);
        ASSERT_EQ(KESTScheduleGet("/usr/bin/job", &read), 1);
        // Bits above Saturday are dropped on writing: 0xFF is written as every day and reads back
        // as 127.
        EXPECT_EQ(read.weekdayMask, c.schedule.weekdayMask & 0x7F);
        // The end hour is not compared, because a line with a single hour loses it: 6 to 9 without
        // an interval is written as "6".
        EXPECT_EQ(read.startHour, c.schedule.startHour);
        EXPECT_EQ(read.hourInterval, c.interval);
        EXPECT_EQ(read.repeatCount, c.repeat);
        EXPECT_EQ(read.minute, c.schedule.minute);
    }
    // One check for all the writes above: the NoHup variant must never have signalled.
    EXPECT_EQ(crond_.TakeSignals(), Signals{});
}

TEST_F(Crontab, LinesAreReadAsTheirFieldsSay)
{
    // Weekday mistakes are mild: in "1,,9,3" the empty item and the 9 are skipped, leaving days 1
    // and 3, mask 0xA, and a range that runs backwards or beyond 7 is dropped whole. Hours are
    // strict: one hour, or a range with a step. A day of month or month other than "*", or a field
    // too long to be read whole, fails the line. For a user other than root the times are read but
    // the command stays empty.
    const struct {
        const char *line;
        int result;
        int mask, start, end, interval, repeat;  // when read
        const char *command;
        const char *logged;  // at LOG_ERR, "%d" for the line; null: nothing needed
    } cases[] = {
        {"0\t5-23/6\t*\t*\t*\troot\t/usr/bin/job", 1, 127, 5, 23, 6, 4, "/usr/bin/job", nullptr},
        {"0\t7\t*\t*\t0,1,2,3,4,5,6\troot\t/usr/bin/job", 1, 127, 7, 7, 0, 1, "/usr/bin/job",
         nullptr},
        {"0\t7\t*\t*\t1,,9,3\troot\t/usr/bin/job", 1, 0xA, 7, 7, 0, 1, "/usr/bin/job",
         "KESTScheduleGet(%d): wday field exceeded. : 9"},
        {"0\t7\t*\t*\t3,5-8\troot\t/usr/bin/job", 1, 8, 7, 7, 0, 1, "/usr/bin/job",
         "KESTScheduleGet(%d): wday field exceeded. : 8"},
        {"0\t7\t*\t*\t6-2,4\troot\t/usr/bin/job", 1, 0x10, 7, 7, 0, 1, "/usr/bin/job",
         "KESTScheduleGet(%d): wday field exceeded. : 2"},
        {"0 7 * * 1 root /usr/bin/job --now", 1, 2, 7, 7, 0, 1, "/usr/bin/job", nullptr},
        {"0\t7\t*\t*\t1\tnobody\t/usr/bin/job", 1, 2, 7, 7, 0, 1, "", nullptr},
        {"0\t8,12,16\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field format error. : 8,12,16"},
        {"0\t*\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field format error. : *"},
        {"0\t8-20\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field format error. : 8-20"},
        {"0\t8-x/2\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field format error. : 8-x/2"},
        {"0\t24\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field exceeded. : "},
        {"0\t5-24/6\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field exceeded. : "},
        {"0\t7\t1\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): wday or hours field from /etc/crontab is empty "},
        {"0\t7\t*\t2\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): wday or hours field from /etc/crontab is empty "},
        {"0\t0,1,2,3,4,5,6,7,8,9,10\t*\t*\t*\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): hour field format error. : 0,1,2,3,4,5,6,7,8,9"},
        {"0\t7\t*\t*\t0,1,2,3,4,5,6,0,1,2,3\troot\t/usr/bin/job", -1, 0, 0, 0, 0, 0, "",
         "KESTScheduleGet(%d): wday field format error. : 0,1,2,3,4,5,6,0,1,2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The line is put into the file directly, since many of these forms are ones the writer
        // does not produce.
        WriteFile(KEST_SCHEDULE_CRONTAB, kHeader + c.line + "\n");
        KESTSCHEDULE read = Schedule(0, 0, 0, 0, 0, "");
        EXPECT_EQ(KESTScheduleGet("/usr/bin/job", &read), c.result);
        // The numbers in the table count only for lines that could be read; failing rows hold
        // zeros as fillers.
        if (c.result == 1) {
            EXPECT_EQ(read.weekdayMask, c.mask);
            EXPECT_EQ(read.startHour, c.start);
            EXPECT_EQ(read.endHour, c.end);
            EXPECT_EQ(read.hourInterval, c.interval);
            EXPECT_EQ(read.repeatCount, c.repeat);
            EXPECT_STREQ(read.szCommand, c.command);
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.logged));
        }
    }
}

// Cron's 7 and ranges; the writer names the days 0 to 6 (a line cron runs
// on the same days).
TEST_F(Crontab, WeekdaysReadAsCronReadsThemAndAreWrittenBackFromZeroToSix)
{
    // Both 0 and 7 are Sunday and share bit 0, so "7,0" gives mask 1. "5-7,3" sets 32+64+1+8 =
    // 0x69 and is written in ascending order as "0,3,5,6". "1-7" covers the whole week and becomes
    // "*".
    const struct {
        const char *field;
        int mask;
        const char *written;
    } cases[] = {
        {"7", 1, "0"},
        {"1,7", 3, "0,1"},
        {"0", 1, "0"},
        {"7,0", 1, "0"},
        {"0-6", 127, "*"},
        {"1-7", 127, "*"},
        {"1-5", 62, "1,2,3,4,5"},
        {"5-7,3", 0x69, "0,3,5,6"},
        {"4-4", 0x10, "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        WriteFile(KEST_SCHEDULE_CRONTAB,
                  kHeader + "0\t3\t*\t*\t" + c.field + "\troot\t/usr/bin/job\n");
        KESTSCHEDULE read = Schedule(0, 0, 0, 0, 0, "");
        ASSERT_EQ(KESTScheduleGet("/usr/bin/job", &read), 1);
        EXPECT_EQ(read.weekdayMask, c.mask);
        // The record goes back just as it was read. The command is the same, so the line is
        // replaced and not doubled.
        ASSERT_EQ(KESTScheduleSetNoHup(&read, 0), 0);
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
                  kHeader + "0\t3\t*\t*\t" + c.written + "\troot\t/usr/bin/job\n");
        EXPECT_TRUE(CronAccepts());
    }
    EXPECT_FALSE(kest::test::SyslogLike(LOG_ERR, "KESTScheduleGet(%d): wday field exceeded. : %s"));
}

TEST_F(Crontab, AnEveryDayMaskReadFromALongListIsWrittenBackAsAStar)
{
    // The list of all seven days is longer than the other weekday lists read back here and must
    // still be read whole; its mask of 127 then becomes the short form.
    WriteFile(KEST_SCHEDULE_CRONTAB, kHeader + "0\t7\t*\t*\t0,1,2,3,4,5,6\troot\t/usr/bin/job\n");
    KESTSCHEDULE read;
    memset(&read, 0, sizeof read);
    ASSERT_EQ(KESTScheduleGet("/usr/bin/job", &read), 1);
    ASSERT_EQ(KESTScheduleSetNoHup(&read, 0), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader + "0\t7\t*\t*\t*\troot\t/usr/bin/job\n");
}

TEST_F(Crontab, AMissingLineIsNotFound)
{
    // Carries a recognisable command, to show that a search without a result leaves the caller's
    // record alone.
    KESTSCHEDULE read = Schedule(0, 0, 0, 0, 0, "untouched");
    EXPECT_EQ(KESTScheduleGet("/usr/bin/job", &read), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_STREQ(read.szCommand, "untouched");
    // Bad arguments give -1, not the 0 of a line that was not found.
    EXPECT_EQ(KESTScheduleGet(nullptr, &read), -1);
    EXPECT_EQ(KESTScheduleGet("/usr/bin/job", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(Crontab, ReplacingKeepsOneLineAndAppendingAddsAnother)
{
    const std::string first = "5\t8\t*\t*\t1\troot\t/usr/bin/job";
    const std::string second = "6\t9\t*\t*\t2\troot\t/usr/bin/job";
    const struct {
        int append;
        std::string after;
    } cases[] = {
        {0, kHeader + second + "\n"},
        {1, kHeader + first + "\n" + second + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.append);
        WriteFile(KEST_SCHEDULE_CRONTAB, kHeader);
        KESTSCHEDULE one = Schedule(2, 8, 8, 0, 5);
        // Same command as the first record but another day and time, so only the append flag
        // decides whether the first line stays. Mask 4 is bit 2, written as weekday 2.
        KESTSCHEDULE two = Schedule(4, 9, 9, 0, 6);
        for (const KESTSCHEDULE *s : {&one, &two}) {
            // The first record finds no line to replace, and with append 0 it is then simply
            // added.
            ASSERT_EQ(KESTScheduleSet(s, c.append), 0);
            EXPECT_EQ(crond_.TakeSignals(), Signals{"HUP"});
        }
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), c.after);
        EXPECT_TRUE(CronAccepts());
    }
}

TEST_F(Crontab, RemovingTakesTheFirstLineAndSignalsOnlyWhenAsked)
{
    const std::string job = "5\t8\t*\t*\t1\troot\t/usr/bin/job";
    const std::string other = "0\t1\t*\t*\t*\troot\t/usr/bin/other";
    const struct {
        const char *what;
        // Both variants have the same signature, so the table can choose between them; they differ
        // in the signal, not in what they remove.
        int (*remove)(const char *);
        std::string before;
        std::string after;
        // The plain variant signals even when no line matched, so the HUP does not tell whether
        // the file's content changed.
        Signals signals;
    } cases[] = {
        {"remove",
         KESTScheduleRemove,
         kHeader + job + "\n" + other + "\n" + job + "\n",
         kHeader + other + "\n" + job + "\n",
         {"HUP"}},
        {"remove without a line",
         KESTScheduleRemove,
         kHeader + other + "\n",
         kHeader + other + "\n",
         {"HUP"}},
        {"remove, no signal", KESTScheduleRemoveNoHup, kHeader + job + "\n", kHeader, {}},
        {"remove without a line, no signal", KESTScheduleRemoveNoHup, kHeader, kHeader, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(KEST_SCHEDULE_CRONTAB, c.before, 0600);
        EXPECT_EQ(c.remove("/usr/bin/job"), 0);
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), c.after);
        // Expected also in the rows where no line was removed: the mode is put right from 0600 in
        // any case.
        EXPECT_EQ(Mode(KEST_SCHEDULE_CRONTAB), 0644u);
        EXPECT_EQ(crond_.TakeSignals(), c.signals);
    }
    // The cast gives the list one element type; a bare nullptr next to string literals would not
    // compile here.
    for (const char *bad : {static_cast<const char *>(nullptr), "", "job\n"}) {
        EXPECT_EQ(KESTScheduleRemove(bad), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // The last row above left just the header, and the refused calls must not have touched it.
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader);
}

TEST_F(Crontab, AReplacedLineLongerThanTheLookupRoomFails)
{
    // 148 characters. It matches the command by its first word, although arguments follow, so it
    // is the line the replacement has to look up.
    std::string longLine = "5\t8\t*\t*\t1\troot\t/usr/bin/job " + std::string(120, 'x');
    WriteFile(KEST_SCHEDULE_CRONTAB, kHeader + longLine + "\n");
    KESTSCHEDULE s = Schedule(2, 8, 8, 0, 5);
    // The new line is short; it is the old one that does not fit the lookup. The call must fail
    // then and leave the file as it was, without adding a second line for the same command.
    EXPECT_EQ(KESTScheduleSetNoHup(&s, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader + longLine + "\n");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTCrontabUpdate (%d) Failed to get line in crontab (0x100)"));
    // Two messages are expected, one from the update of the file and one from the call that asked
    // for it.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTScheduleSetNoHup(%d): fail to set the schedule to /etc/crontab"));
}

// Uses no fixture, so no crond is started and the test has to write the crontab itself.
TEST(CrontabWithoutCrond, IsWrittenWithoutSignalling)
{
    WriteFile(KEST_SCHEDULE_CRONTAB, kHeader);
    KESTSCHEDULE s = Schedule(127, 3, 3, 0, 0);
    ASSERT_EQ(KESTScheduleSet(&s, 1), 0);
    // Also succeeds with nothing to remove and no crond to signal; the line added before must
    // stay.
    ASSERT_EQ(KESTScheduleRemove("/usr/bin/other"), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kHeader + "0\t3\t*\t*\t*\troot\t/usr/bin/job\n");
    // A crond that is not running is no error, so no failed signal may be logged.
    EXPECT_FALSE(kest::test::SyslogLike(LOG_ERR, "KESTScheduleSet (%d) Failed to hup crond"));
}

}  // namespace
