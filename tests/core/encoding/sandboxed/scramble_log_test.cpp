/*
 * Makes the scramblers refuse short outputs and a null input, then checks that the system log
 * names the source file and, for the two KEST functions, the function that refused.
 */
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "qlib_bdb.h"
#include "qlib_scramble.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

namespace {

// The pattern must match a whole log text; source line numbers are left open as \d+ so that edits
// there do not break the test.
bool Logged(const std::string &pattern)
{
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        if (kest::test::FullMatch(text, pattern)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(ScramblerLog, NamesTheFunctionThatRefused)
{
    char out[4];
    size_t size = sizeof out;
    // Four characters and the NUL need 5 bytes, one more than out has.
    EXPECT_EQ(KESTStrCrypt("0123", out, sizeof out), -1);
    EXPECT_EQ(KESTBufCrypt(nullptr, 1, out, &size), -1);
    size = 2;
    EXPECT_EQ(KESTBufCrypt("abc", 3, out, &size), -1);
    DBT dbt = {const_cast<char *>("abc"), 3};
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out, &size), -1);

    EXPECT_TRUE(Logged(R"(crypt_str_crypt\.cpp KESTStrCrypt\(\d+\): iLen is not enough!!)"));
    EXPECT_TRUE(Logged(R"(crypt_str_crypt\.cpp KESTBufCrypt\(\d+\): wrong parameters)"));
    EXPECT_TRUE(Logged(R"(crypt_str_crypt\.cpp KESTBufCrypt\(\d+\): iLen is not enough!!)"));
    EXPECT_TRUE(Logged(R"(bdb_dbt_encode\.cpp:\d+ iLen is not enough!!)"));
}
