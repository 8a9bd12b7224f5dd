/*
 * Runs shell commands through UPDTExecute and checks both its result and the status it logs on
 * failure.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include "support/harness/syslog_capture.h"
#include "updt_exec.h"

TEST(Execute, SucceedsOnlyOnANormalExitWithZero)
{
    struct Case {
        const char *command;
        int result;
        // A wait status keeps the exit code in its second byte, so exit 3 is logged as 768, while
        // a killing signal appears as its bare number, 9.
        int loggedStatus;  // -2: nothing logged
    } cases[] = {
        {"true", 0, -2},
        {"exit 3", -1, 3 << 8},
        {"kill -9 $$", -1, 9},
        {"/no/such/program", -1, 127 << 8},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UPDTExecute(c.command), c.result) << c.command;
        bool logged = false;
        for (const auto &text : kest::test::SyslogTexts(LOG_ERR)) {
            logged = logged ||
                     (text.find(std::string("failed to execute cmd=[") + c.command +
                                "], ret = " + std::to_string(c.loggedStatus)) != std::string::npos);
        }
        EXPECT_EQ(logged, c.loggedStatus != -2) << c.command;
    }
    EXPECT_EQ(UPDTExecute(nullptr), -1);
}
