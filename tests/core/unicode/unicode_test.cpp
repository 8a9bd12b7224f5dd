/*
 * Exercises the case-insensitive comparison, code point count and upper-casing of UTF-8 text, the
 * UTF-16 upper-casing beneath a growable buffer, and the locale and collator kept for the process.
 * Most tests walk a table of inputs and check both the return value and the contents of the output
 * buffer. Failures show as a negative return value plus an error code read back with QLIBCErrGet,
 * so the code is set to 0 before a call whose code is checked.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "qlib_err.h"
#include "qlib_unicode.h"
#include "qlib_unicode_icu.h"

// The result is exactly -1, 0 or 1, not just a sign. "straße" equals "STRASSE" because ß becomes
// SS in upper case. Digits compare one by one, not as numbers, so "admin2" sorts after "ADMIN10":
// 2 follows 1.
TEST(UnicodeCaseCmp, OrdersByCollationAfterUpperCasing)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"a", "B", -1},  // byte order would put B first
        {"B", "a", 1},
        {"straße", "STRASSE", 0},
        {"Ärger", "ärger", 0},
        {"é", "f", -1},            // byte order would put f first
        {"resume", "résumé", -1},  // accents still count
        {"", "", 0},
        {"", "a", -1},
        {"admin2", "ADMIN10", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.expected);
    }
}

// An error needs a value of its own here, since -1 already means that the first text sorts lower.
TEST(UnicodeCaseCmp, FailuresReturnMinusTwo)
{
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp("a", nullptr), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    // The byte 0xFF occurs in no valid UTF-8, so this is a conversion failure with the general
    // code, not a bad parameter.
    EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp("a", "\xff"), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
}

TEST(UnicodeCountChar, CountsCodePoints)
{
    struct Case {
        const char *text;
        int expected;
        int code;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 0},
        {"straße", 6, 0},
        {"日本語", 3, 0},
        {"\xF0\x9F\x98\x80!", 2, 0},       // outside the BMP: one code point, two UTF-16 units
        {"ab\xC3", -1, QLIB_ERR_GENERAL},  // cut in the middle of a sequence
        {nullptr, -1, QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Failing rows leave their code behind, so it is cleared for each row; the rows that
        // succeed then expect it to be still 0.
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCUnicodeUTF8StrCountChar(c.text), c.expected);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

// The return value is the byte length of the whole result without its terminator, whatever the
// buffer holds. "STRASSE" needs 7 bytes plus one: a size of 8 takes it all, while 7 yields an
// empty string and still returns 7.
TEST(UnicodeUpper, ReportsTheLengthAndCopiesOnlyWhatFits)
{
    struct Case {
        const char *src;
        int cbDst;
        int expected;
        const char *dst;
    };
    const Case cases[] = {
        {"straße", 64, 7, "STRASSE"},
        {"straße", 8, 7, "STRASSE"},
        {"straße", 7, 7, ""},  // no room for the terminator
        {"", 64, 0, ""},
        {"ärger", 64, 6, "ÄRGER"},
        {"mixed Case 123", 64, 14, "MIXED CASE 123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.src) + " into " + std::to_string(c.cbDst));
        char dst[64];
        // With no zero byte in the buffer beforehand, an empty result can only come from a
        // terminator that the call wrote.
        memset(dst, '#', sizeof dst);
        EXPECT_EQ(QLIBCUnicodeUTF8StrUpper(c.src, dst, c.cbDst), c.expected);
        EXPECT_STREQ(dst, c.dst);
    }

    // A size of 0 asks for the length alone: nothing is written, and a null buffer is accepted.
    char untouched[8] = "keep";
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("straße", untouched, 0), 7);
    EXPECT_STREQ(untouched, "keep");
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("straße", nullptr, 0), 7);
}

TEST(UnicodeUpper, RefusesBadArguments)
{
    struct Case {
        const char *src;
        // False passes a null buffer together with a positive size, which is refused, unlike null
        // with size 0.
        bool withDst;
        int cbDst;
        int code;
    };
    const Case cases[] = {
        {nullptr, true, 8, QLIB_ERR_BAD_PARAMETER},
        {"a", true, -1, QLIB_ERR_BAD_PARAMETER},
        {"a", false, 8, QLIB_ERR_BAD_PARAMETER},
        {"\xC3(", true, 8, QLIB_ERR_GENERAL},
    };
    for (const Case &c : cases) {
        char dst[8] = "keep";
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCUnicodeUTF8StrUpper(c.src, c.withDst ? dst : nullptr, c.cbDst), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_STREQ(dst, "keep");
    }
}

// The buffer is passed by address because the call may replace it. It comes from malloc, and the
// caller frees whatever pointer is there afterwards.
TEST(UnicodeUTF16Upper, GrowsTheCallersBuffer)
{
    struct Case {
        const char16_t *src;
        int capacity;
        const char16_t *expected;
    };
    const Case cases[] = {
        {u"straße", 1, u"STRASSE"},
        {u"abc", 3, u"ABC"},  // fits only without its terminator
        {u"abc", 4, u"ABC"},
        {u"", 1, u""},
    };
    for (const Case &c : cases) {
        // The capacity counts UTF-16 units, not bytes.
        UChar *buffer = static_cast<UChar *>(malloc(sizeof(UChar) * c.capacity));
        std::u16string expected(c.expected);
        EXPECT_EQ(QLIBIUnicodeUTF16StrUpper(c.src, &buffer, c.capacity),
                  static_cast<int>(expected.size()));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::u16string(buffer), expected);
        free(buffer);
    }

    UChar *buffer = static_cast<UChar *>(malloc(sizeof(UChar) * 4));
    QLIBCErrSetCode(0);
    // The stated capacity counts, not the real allocation: 0 is refused although four units are
    // there, and the buffer remains the caller's to free.
    EXPECT_EQ(QLIBIUnicodeUTF16StrUpper(u"abc", &buffer, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    free(buffer);
}

TEST(UnicodeProcessState, LocaleAndCollatorAreMadeOnce)
{
    const char *locale = "unset";
    EXPECT_EQ(QLIBIUnicodeGetLocale(0, &locale), 1);
    EXPECT_STREQ(locale, "");
    const char *forced = nullptr;
    EXPECT_EQ(QLIBIUnicodeGetLocale(1, &forced), 1);
    // Compares the addresses, not the text: both calls must hand out the same string, whatever
    // their first argument.
    EXPECT_EQ(forced, locale);

    UCollator *collator = QLIBIUnicodeOpenCollator();
    ASSERT_NE(collator, nullptr);
    // Both calls return one shared object, so the test does not close it.
    EXPECT_EQ(QLIBIUnicodeOpenCollator(), collator);
}
