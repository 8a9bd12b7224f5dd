// The check callers make of a name before a path is built of it: the code
// the caller chose, the caller's line in the error state, one log line.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "path_name.h"
#include "qlib_err.h"
#include "support/harness/syslog_capture.h"

namespace {

using namespace std::string_literals;

// Feeds names to CheckPathComponent and CheckPathField and observes the result, the error state
// and the captured syslog. A refused name sets a code together with the caller's file and line,
// and adds a line at LOG_ERR; a valid one changes neither. Both the state and the log outlast a
// call, so the tests set or count them first and compare afterwards.
TEST(PathComponentCheck, RefusesWithTheCallersCodeAtItsLineAndLogsOnce)
{
    const struct {
        const char *name;  // null: missing
        // Passed apart from the name so that a NUL can lie inside it: "a\0b" counts 3 bytes,
        // though the log prints only the "a" before the NUL.
        size_t length;
        // A missing or empty name gives QLIB_ERR_BAD_PARAMETER even though the call below passes
        // QLIB_ERR_BAD_SHARE_NAME; the caller's code is for names that have content.
        int code;
        const char *logged;
    } cases[] = {
        {nullptr, 0, QLIB_ERR_BAD_PARAMETER, "here.cpp:7 name refused for a path: missing"},
        {"", 0, QLIB_ERR_BAD_PARAMETER, "here.cpp:7 name [] (0 bytes) refused for a path: empty"},
        {"..", 2, QLIB_ERR_BAD_SHARE_NAME,
         "here.cpp:7 name [..] (2 bytes) refused for a path: a folder itself"},
        {"x/../../etc/shadow", 18, QLIB_ERR_BAD_SHARE_NAME,
         "here.cpp:7 name [x/../../etc/shadow] (18 bytes) refused for a path: holds a slash"},
        {"a\0b", 3, QLIB_ERR_BAD_SHARE_NAME,
         "here.cpp:7 name [a] (3 bytes) refused for a path: holds a NUL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        // Cleared in each round, or the code left by the previous case could pass for this one's.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        size_t before = kest::test::SyslogTexts(LOG_ERR).size();
        EXPECT_FALSE(kest::core::CheckPathComponent(c.name, c.length, kest::core::kPathComponentMax,
                                                    QLIB_ERR_BAD_SHARE_NAME, {"here.cpp", 7}));
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_STREQ(QLIBCErrGetFile(), "here.cpp");
        EXPECT_EQ(QLIBCErrGetLine(), 7);
        std::vector<std::string> logged = kest::test::SyslogTexts(LOG_ERR);
        // The log grows from case to case, so the count is compared with the one taken before the
        // call. Stopping here on a mismatch also keeps back() off an empty list.
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_EQ(logged.back(), c.logged);
    }
}

TEST(PathComponentCheck, AValidNameLeavesTheStateAndTheLogAlone)
{
    // An older error is put in place first, to show that success does not clear it.
    QLIBCErrSet(QLIB_ERR_NOT_FOUND, "earlier.cpp", 1);
    size_t before = kest::test::SyslogTexts().size();
    // A leading dash, blanks, quotes and bytes above 0x7f are all allowed; the refusals above
    // concern slashes, NULs and names that mean a folder itself.
    EXPECT_TRUE(kest::core::CheckPathComponent("-a 'b' \xc3\xa9", kest::core::kPathComponentMax,
                                               QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE));
    // 255 bytes against a limit of 255: the limit itself is still allowed.
    EXPECT_TRUE(kest::core::CheckPathComponent(std::string(255, 'n'), 255, QLIB_ERR_BAD_PARAMETER,
                                               KEST_CHECK_SITE));
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(kest::test::SyslogTexts().size(), before);
}

TEST(PathComponentCheck, ALongNameIsLoggedCutAndAFieldIsNeverReadPastItsEnd)
{
    const std::string huge(4096, 'n');
    EXPECT_FALSE(kest::core::CheckPathComponent(huge.c_str(), kest::core::kPathComponentMax,
                                                QLIB_ERR_BAD_PARAMETER, {"here.cpp", 9}));
    // The log keeps the first 64 bytes and marks the cut with dots, while the count still gives
    // the full 4096.
    EXPECT_EQ(kest::test::SyslogTexts(LOG_ERR).back(),
              "here.cpp:9 name [" + std::string(64, 'n') +
                  "...] (4096 bytes) refused for a path: too long");

    char field[8];
    // Takes five of the eight bytes with its NUL. The other three stay unset, so the check has to
    // stop at the NUL.
    strcpy(field, "data");
    EXPECT_TRUE(kest::core::CheckPathField(field, kest::core::kPathComponentMax,
                                           QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE));
    // No NUL at all: the name would run on past the field.
    memset(field, 'n', sizeof field);
    // With no NUL the array's size is the only bound. The field is refused as too long at 8 bytes,
    // although a 9-byte name passed under the same kPathComponentMax above.
    EXPECT_FALSE(kest::core::CheckPathField(field, kest::core::kPathComponentMax,
                                            QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE));
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_SHARE_NAME);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "path_component_check_test.cpp:%d name [nnnnnnnn] "
                                       "(8 bytes) refused for a path: too long"));
}

}  // namespace
