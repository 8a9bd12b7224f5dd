// Lines of the old S.M.A.R.T. test list: their fields reach a root command
// and a JSON text, so a line passes only with every field in its alphabet
// and range.

#include <gtest/gtest.h>
#include <string>

#include "backups-and-schedules/smart_test_line.h"

namespace {

using kest::migration::SmartTestLine;
using kest::migration::SmartTestLineParse;

TEST(SmartTestLine, ReadsTheFiveFields)
{
    struct Case {
        const char *line;
        const char *disk;
        const char *type;
        unsigned mask, hour, minute;
    } cases[] = {
        {"sda\tquick\t7f\t2:30", "sda", "quick", 0x7F, 2, 30},
        {"sdb\textend\t22\t23:05", "sdb", "extend", 0x22, 23, 5},
        {"sdga  quick 0x41 00:00\r", "sdga", "quick", 0x41, 0, 0},
        {"abcdefghijklmno\tq\t1\t0:59", "abcdefghijklmno", "q", 1, 0, 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        SmartTestLine test;
        ASSERT_TRUE(SmartTestLineParse(c.line, &test));
        EXPECT_STREQ(test.szDisk, c.disk);
        EXPECT_STREQ(test.szType, c.type);
        EXPECT_EQ(test.weekdayMask, c.mask);
        EXPECT_EQ(test.hour, c.hour);
        EXPECT_EQ(test.minute, c.minute);
    }
}

TEST(SmartTestLine, RefusesWhatIsNotATest)
{
    const char *const lines[] = {
        "sda;reboot\tquick\t7f\t2:30",        // a shell character in the disk
        "sda\tqu\"ck\t7f\t2:30",              // a JSON quote in the type
        "sda\tqu1ck\t7f\t2:30",               // a digit in the type
        "abcdefghijklmnop\tquick\t7f\t2:30",  // a disk of 16 characters
        "sda\tabcdefghijklmnop\t7f\t2:30",    // a type of 16 letters
        "sda\tquick\t0\t2:30",                // no weekday
        "sda\tquick\t80\t2:30",               // a bit above Saturday
        "sda\tquick\t1000000007f\t2:30",      // a mask that would wrap
        "sda\tquick\t7f\t24:00",
        "sda\tquick\t7f\t2:60",
        "sda\tquick\t7f\t-1:30",
        "sda\tquick\t7f\t230",
        "sda\tquick\t7f\t2:30\textra",
        "sda\tquick\t7f",
        "",
        "s\xc3\xa9\tquick\t7f\t2:30",  // a letter outside ASCII
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        SmartTestLine test;
        EXPECT_FALSE(SmartTestLineParse(line, &test));
    }
}

}  // namespace
