/*
 * Provokes failures in the library and checks the syslog records they leave, down to the source
 * file named and the exact text. Each test makes the failing call first and then searches the
 * captured error records through one shared matcher. The matcher accepts any line number, so edits
 * that shift lines in the library do not break the tests.
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "qlib_err.h"
#include "qlib_mem.h"
#include "qlib_mresult.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "support/harness/syslog_capture.h"

using kest::test::SyslogTexts;

namespace {

// True when a record at the priority reads "<file>:<some line> <text>".
bool LoggedFrom(int priority, const std::string &file, const std::string &text)
{
    for (const std::string &record : SyslogTexts(priority)) {
        // The colon is part of the prefix, so a longer file name that merely starts the same does
        // not match.
        if (record.compare(0, file.size() + 1, file + ":") != 0) {
            continue;
        }
        size_t digits = file.size() + 1;
        size_t end = record.find_first_not_of("0123456789", digits);
        // At least one digit is required, and something must follow the number. With
        // "list_get.cpp:42 text", digits is 13 and end is 15. The npos test has to come before
        // compare, which throws when its position lies past the end. The remainder must match
        // whole, not just as a prefix.
        if (end != digits && end != std::string::npos &&
            record.compare(end, std::string::npos, " " + text) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(MemoryLogs, FailedAllocationsNameTheSizes)
{
    // Refused on every target (above PTRDIFF_MAX); the lines print sizes
    // signed (%zd), so this one shows as the most negative.
    const size_t impossible = static_cast<size_t>(PTRDIFF_MAX) + 1;
    const std::string printed = std::to_string(PTRDIFF_MIN);
    void *buffer = nullptr;
    size_t recorded = 0;
    ASSERT_EQ(QLIBCCheckAndRealloc(&buffer, &recorded, impossible), -1);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "bsd_check_and_realloc.cpp",
                           "NULL == *ppData, NULL == malloc(" + printed +
                               "). errno=" + std::to_string(ENOMEM) + "/" + strerror(ENOMEM)));

    // A non-null buffer takes the growth branch, whose message shows both the need and the
    // recorded 16. No free follows, since a failed growth has already released the block.
    buffer = malloc(16);
    recorded = 16;
    ASSERT_EQ(QLIBCCheckAndRealloc(&buffer, &recorded, impossible), -1);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "bsd_check_and_realloc.cpp",
                           "NULL != *ppData, cbNeed=[" + printed + "] > *pcbAlloc=[16]. errno=" +
                               std::to_string(ENOMEM) + "/" + strerror(ENOMEM)));
}

TEST(SzListLogs, RefusalsNameTheirCheck)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(0);
    ASSERT_EQ(QLIBCSzListGet(list, 5), nullptr);
    // The match is byte for byte, trailing newline included. The bracketed number is the refused
    // value: index 5 here, 0 for the null pointers in the tests below.
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "list_get.cpp",
                           "Invaild Argument (0 <= index && index < (int)list->nItem)=[5]\n"));
    char *buffer = nullptr;
    int size = 0;
    ASSERT_EQ(QLIBCSzListJoin(list, ",", &buffer, &size), -1);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "list_join.cpp", "Parameter error"));
    QLIBCSzListFree(list);
}

TEST(StrLogs, MissingFormatIsAnInvalidArgument)
{
    const char *none = nullptr;
    // Through a pointer: the compiler refuses a format it cannot see.
    char *(*strGet)(const char *, ...) = QLIBCStrGet;
    ASSERT_EQ(strGet(none), nullptr);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "string_get_set.cpp",
                           "Invaild Argument (((void *)0) != format)=[0]\n"));
}

TEST(MResultLogs, RefusalsNameTheRecordAndTheIndex)
{
    ASSERT_EQ(QLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "mresult_set_plugin_error.cpp",
                           "Invaild Argument (((void *)0) != pMResult)=[0]\n"));
    // A count of 3 makes 0 to 2 the valid indexes, so 3 is the first one refused.
    PQLIBMRESULT record = QLIBCMResultInit(QLIBCMResultAlloc(), 3, 0);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(QLIBCMResultSetCoreError(record, 3, 0x2000), -1);
    EXPECT_TRUE(LoggedFrom(LOG_ERR, "mresult_set_core_error.cpp",
                           "Invaild Argument (idx < pMResult->nItems)=[3]\n"));
    QLIBCMResultFree(record);
}
