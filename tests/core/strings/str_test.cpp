// The string helpers: trimming, tokens, key and value pairs, formatting,
// appending, replacing, lower case and the colon escapes.

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "szlist_support.h"

using kest::test::Items;
using kest::test::List;
using Texts = std::vector<std::string>;

TEST(StrIsSpace, OnlyTabNewlineReturnAndSpace)
{
    for (int c : {0x09, 0x0A, 0x0D, 0x20}) {
        EXPECT_EQ(QLIBIStrIsSpace(c), 1) << c;
    }
    // 0x0B and 0x0C are where this differs from the standard isspace, which accepts both.
    // Replacing the helper with isspace would break this.
    for (int c : {0x0B, 0x0C, 0x00, 0x61, 0xA0}) {
        EXPECT_EQ(QLIBIStrIsSpace(c), 0) << c;
    }
}

// The order matters: outer white space goes first, then one pair of quotes, and nothing is trimmed
// after that. This is how a quoted value keeps its own leading and trailing spaces. A lone quote
// has no partner and stays.
TEST(StrTrimSpace, StripsWhiteSpaceThenOnePairOfQuotes)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"  \"a=b\"\t\n", "a=b"},
        {" \"a b\" ", "a b"},
        {"\" inner \"", " inner "},      // white space inside the quotes stays
        {"\"\"\"x\"\"\"", "\"\"x\"\""},  // one pair only
        {"\"lone", "\"lone"},
        {"\"", "\""},
        {"\"\"", ""},
        {" \t\r\n ", ""},
        {"", ""},
        {"\v x \f", "\v x \f"},  // vertical tab and form feed are not white space
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Mode 0 passes a null target and mode 1 the text itself; both rewrite the text in place.
        // Mode 2 writes to a separate buffer and must leave the source alone. The text is copied
        // afresh for each mode because the first two change it.
        for (int mode = 0; mode < 3; ++mode) {
            std::string text = c.text;
            // The filler contains no zero byte, so the terminator has to come from the call
            // itself.
            std::vector<char> out(text.size() + 1, '#');
            char *target = mode == 0 ? nullptr : mode == 1 ? text.data() : out.data();
            // The return value is the length after trimming, so an all-blank text gives 0, which
            // is distinct from the -1 of a refusal.
            EXPECT_EQ(QLIBCStrTrimSpace(text.data(), target), static_cast<int>(strlen(c.expected)));
            EXPECT_STREQ(mode == 2 ? out.data() : text.c_str(), c.expected) << "mode " << mode;
            if (mode == 2) {
                EXPECT_EQ(text, c.text) << "the source stays";
            }
        }
    }
}

TEST(StrTrimSpace, RefusesAnOutputInsideTheText)
{
    char text[] = "  value  ";
    QLIBCErrSetCode(0);
    // The output may equal the text, but a start two bytes into it overlaps without being the same
    // buffer. The refusal must come before anything is written, as the unchanged text shows.
    EXPECT_EQ(QLIBCStrTrimSpace(text, text + 2), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_STREQ(text, "  value  ");
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrTrimSpace(nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// Runs both splitters over the same input. For ",a,,b," the tokens are "a" and "b", while the
// fields are five: empty, "a", empty, "b", empty. An empty text has no tokens but still one empty
// field.
TEST(StrTok, TokensSkipEmptyFieldsSepKeepsThem)
{
    struct Case {
        const char *text;
        const char *seps;
        Texts tokens;
        Texts fields;
    };
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}, {"", "a", "", "b", ""}},
        {"a b\tc", " \t", {"a", "b", "c"}, {"a", "b", "c"}},
        {"a,,b", ",", {"a", "b"}, {"a", "", "b"}},
        {"", ",", {}, {""}},
        {"whole", ",", {"whole"}, {"whole"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        List tokens({"before"});
        // Results are appended after the "before" entry already in the list, and the return value
        // counts just the new ones. It is therefore one less than the list's length here.
        EXPECT_EQ(QLIBCStrTok(c.text, c.seps, tokens.addr()), static_cast<int>(c.tokens.size()));
        Texts expectedTokens = {"before"};
        expectedTokens.insert(expectedTokens.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(Items(tokens.get()), expectedTokens);

        List fields({"before"});
        EXPECT_EQ(QLIBCStrSep(c.text, c.seps, fields.addr()), static_cast<int>(c.fields.size()));
        Texts expectedFields = {"before"};
        expectedFields.insert(expectedFields.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(Items(fields.get()), expectedFields);
    }
}

TEST(StrTok, CursorWalksTheTextInPlace)
{
    // A writable array rather than a literal, since the cursor walks the caller's own text.
    char text[] = ",a,,bc,";
    char *cursor = text;
    EXPECT_STREQ(QLIBCStrTokNext(&cursor, ","), "a");
    EXPECT_STREQ(QLIBCStrTokNext(&cursor, ","), "bc");
    // After "bc" only an empty remainder is left, which is no token. The call returns null and
    // also sets the cursor to null, so calling again is harmless and gives null once more.
    EXPECT_EQ(QLIBCStrTokNext(&cursor, ","), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(QLIBCStrTokNext(&cursor, ","), nullptr);
    EXPECT_EQ(QLIBCStrTokNext(nullptr, ","), nullptr);
    char other[] = "x";
    // The cursor is null at this point. Without pointing it at real text, the next call would
    // return null for that reason and prove nothing about the missing separators.
    cursor = other;
    EXPECT_EQ(QLIBCStrTokNext(&cursor, nullptr), nullptr);
}

TEST(StrTok, RefusesMissingArguments)
{
    List list;
    PQLIBSZLIST missing = nullptr;
    // Both splitters share one signature and one set of refusals, so the same rows serve for each.
    for (auto split : {QLIBCStrTok, QLIBCStrSep}) {
        const char *none = nullptr;
        // The last two rows differ: one passes no list address at all, the other a valid address
        // that holds a null list. Neither splitter creates a list on demand.
        for (auto [text, seps, pp] :
             {std::tuple{none, ",", list.addr()}, std::tuple{"a", none, list.addr()},
              std::tuple{"a", ",", static_cast<PQLIBSZLIST *>(nullptr)},
              std::tuple{"a", ",", &missing}}) {
            QLIBCErrSetCode(0);
            EXPECT_EQ(split(text, seps, pp), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        }
    }
    // The valid list took part in the refused calls, and none of them may have pushed anything to
    // it.
    EXPECT_EQ(QLIBCSzListCount(list.get()), 0);
}

// The split is at the first equals sign, so "a==b" gives the key "a" and the value "=b". Both
// halves are then trimmed like any other text. An empty value is accepted, but an empty key is
// not, and that is judged after trimming: the key in "\"\"=x" is empty once its quotes are gone.
TEST(StrSepPair, KeyAndValueAreTrimmed)
{
    struct Case {
        const char *line;
        int result;
        Texts pushed;
    };
    const Case cases[] = {
        {"key = \"v=1\"", 0, {"key", "v=1"}},
        {"k=", 0, {"k", ""}},
        {"a==b", 0, {"a", "=b"}},
        {" \"quoted key\" = \" spaced \" \n", 0, {"quoted key", " spaced "}},
        {"#comment=1", 0, {"#comment", "1"}},  // comments are the caller's business
        {"=x", -1, {}},
        {"  =x", -1, {}},
        {"\"\"=x", -1, {}},
        {"no pair", -1, {}},
        {"", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        List list;
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCStrSepPair(c.line, list.addr()), c.result);
        EXPECT_EQ(QLIBCErrGet(), c.result == 0 ? 0 : QLIB_ERR_BAD_PARAMETER);
        // On a refusal the list must stay empty; a key pushed without its value would shift every
        // later pair.
        EXPECT_EQ(Items(list.get()), c.pushed);
    }
}

TEST(StrGet, FormatsIntoAHeapString)
{
    char *text = QLIBCStrGet("%s-%d", "abc", 5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc-5");
    QLIBCStrFree(text);

    // With the brackets this makes 302 characters, which must come back whole and not cut to some
    // fixed length.
    std::string longer(300, 'x');
    text = QLIBCStrGet("[%s]", longer.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, "[" + longer + "]");
    QLIBCStrFree(text);

    const char *none = nullptr;
    // Through a pointer: the compiler refuses a format it cannot see.
    char *(*strGet)(const char *, ...) = QLIBCStrGet;
    QLIBCErrSetCode(0);
    EXPECT_EQ(strGet(none), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    // A wide character the C locale cannot write makes the formatting fail.
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrGet("%ls", L"\u00e9"), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FORMAT_FAILED);
    QLIBCStrFree(nullptr);
}

namespace {

// Turns a plain argument list into the va_list the formatter takes. Each call starts a new one,
// which a second pass needs, because a va_list that has been consumed cannot be read again.
int Format(char **buffer, size_t *size, int *length, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = QLIBIStrVFormat(buffer, size, length, format, args);
    va_end(args);
    return result;
}

}  // namespace

// A result of 1 means the buffer was enlarged and the caller must format again; 0 means the text
// is complete. "hello" needs 6 bytes with its terminator, so a buffer of 4 becomes 6 and the
// length is reported as 5. The second call then succeeds, and shows that the length pointer may be
// null.
TEST(StrVFormat, AsksForASecondPassWhenTheBufferGrew)
{
    size_t size = 4;
    char *buffer = static_cast<char *>(malloc(size));
    int length = -1;
    EXPECT_EQ(Format(&buffer, &size, &length, "%s", "hello"), 1);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Format(&buffer, &size, nullptr, "%s", "hello"), 0);
    EXPECT_STREQ(buffer, "hello");

    char *none = nullptr;
    size_t zero = 0;
    struct Case {
        char **buffer;
        size_t *size;
        const char *format;
    };
    // In order: no buffer address, an address holding a null buffer, no size, a size of zero, and
    // no format. The formatter does not allocate a first buffer itself.
    const Case cases[] = {
        {nullptr, &size, "%s"}, {&none, &size, "%s"},      {&buffer, nullptr, "%s"},
        {&buffer, &zero, "%s"}, {&buffer, &size, nullptr},
    };
    for (const Case &c : cases) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(Format(c.buffer, c.size, nullptr, c.format, "x"), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // Refused parameters leave the buffer and its text alone, unlike the failed formatting below,
    // after which the caller has nothing to free.
    EXPECT_STREQ(buffer, "hello");

    // A failed formatting frees the buffer.
    EXPECT_EQ(Format(&buffer, &size, nullptr, "%ls", L"\u00e9"), -1);
    EXPECT_EQ(buffer, nullptr);
}

// Each growth adds 1024 bytes or the appended length plus its terminator, whichever is larger, to
// the current size. It is not trimmed to the actual shortage, so the expected sizes are sums.
TEST(StrCat, AllocatesAndGrowsByAtLeast1024Bytes)
{
    char *text = nullptr;
    int size = 0;
    ASSERT_EQ(QLIBCStrCat(&text, &size, "0123456789"), 0);
    EXPECT_EQ(size, 1024);
    EXPECT_STREQ(text, "0123456789");
    std::string filler(1010, 'f');
    ASSERT_EQ(QLIBCStrCat(&text, &size, filler.c_str()), 0);
    EXPECT_EQ(size, 1024);  // 1020 bytes and the terminator fit
    // 1020 characters plus 4 plus the terminator make 1025, one more than the buffer holds, so
    // another 1024 is added.
    ASSERT_EQ(QLIBCStrCat(&text, &size, "abcd"), 0);
    EXPECT_EQ(size, 2048);
    std::string big(3000, 'b');
    // The terminated addition takes 3001 bytes, more than 1024, so that amount is added to 2048
    // even though part of the old buffer was still free for use after earlier growth.
    ASSERT_EQ(QLIBCStrCat(&text, &size, big.c_str()), 0);
    EXPECT_EQ(size, 2048 + 3001);
    EXPECT_EQ(text, "0123456789" + filler + "abcd" + big);
    // Nothing to append changes nothing.
    EXPECT_EQ(QLIBCStrCat(&text, &size, ""), 0);
    EXPECT_EQ(QLIBCStrCat(&text, &size, nullptr), 0);
    EXPECT_EQ(size, 2048 + 3001);
    QLIBCStrFree(text);

    char *fresh = nullptr;
    int freshSize = 0;
    ASSERT_EQ(QLIBCStrCat(&fresh, &freshSize, big.c_str()), 0);
    EXPECT_EQ(freshSize, 3001);
    EXPECT_EQ(fresh, big);
    QLIBCStrFree(fresh);

    char *untouched = nullptr;
    int untouchedSize = 0;
    // Success does not guarantee a string: appending nothing to a null text leaves it null, and
    // callers must be ready for that.
    EXPECT_EQ(QLIBCStrCat(&untouched, &untouchedSize, ""), 0);
    EXPECT_EQ(untouched, nullptr);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrCat(nullptr, &size, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrCat(&untouched, nullptr, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The room needed is the text less the pattern plus the replacement plus a terminator. Replacing
// "b" by "XYZ" in "abcabc" needs 6 - 1 + 3 + 1 = 9 bytes, so 8 is refused. The check comes before
// the search, which is why an absent pattern still fails with a size of 5. Results are 1 for
// replaced, 0 for absent and -1 for refused.
TEST(StrReplace, FirstOccurrenceOnlyWhenTheRoomSuffices)
{
    struct Case {
        const char *name;
        const char *text;
        const char *pattern;
        const char *replacement;
        int size;
        int result;
        const char *expected;  // the destination afterwards
        int code;
    };
    const Case cases[] = {
        {"first only", "abcabc", "b", "XYZ", 9, 1, "aXYZcabc", 0},
        {"one byte short", "abcabc", "b", "XYZ", 8, -1, "", QLIB_ERR_BUFFER_TOO_SMALL},
        {"absent", "abcabc", "q", "XYZ", 9, 0, "", 0},
        {"absent, room checked first", "abcabc", "q", "XYZ", 5, -1, "", QLIB_ERR_BUFFER_TOO_SMALL},
        {"removal needs less room", "abcabc", "abc", "", 4, 1, "abc", 0},
        {"at the end", "path/", "/", "", 6, 1, "path", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null target means the text is rewritten in place, and the size then describes the room
        // in the text's own buffer.
        for (bool inPlace : {false, true}) {
            char text[32];
            strcpy(text, c.text);
            char out[32] = "";
            QLIBCErrSetCode(0);
            char *target = inPlace ? nullptr : out;
            EXPECT_EQ(QLIBCStrReplace(text, c.pattern, c.replacement, target, c.size), c.result);
            EXPECT_EQ(QLIBCErrGet(), c.code);
            // Only a replacement writes anything. When the pattern is absent the text is not
            // copied to the output, so out keeps its initial empty string, and in place the text
            // keeps its old content.
            const char *expected = c.result == 1 ? c.expected : inPlace ? c.text : "";
            EXPECT_STREQ(inPlace ? text : out, expected) << (inPlace ? "in place" : "into out");
        }
    }

    char text[] = "/volume1/share";
    EXPECT_EQ(QLIBCStrRemove(text, "/volume1", nullptr, sizeof text), 1);
    EXPECT_STREQ(text, "/share");
    for (auto [t, p, r] : {std::tuple{static_cast<char *>(nullptr), "a", "b"},
                           std::tuple{text, static_cast<const char *>(nullptr), "b"},
                           std::tuple{text, "a", static_cast<const char *>(nullptr)}}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCStrReplace(t, p, r, nullptr, 64), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}

TEST(StrCaseLower, AsciiLettersOnly)
{
    char out[32];
    // The Z ends the hex escape because it is not a hex digit; a letter from A to F there would be
    // read as part of the escape.
    char text[] = "MiXeD 123 \xC3\x84Z";  // an upper-case A-umlaut stays as it is
    EXPECT_EQ(QLIBCStrCaseLower(text, 0, out, sizeof out), out);
    EXPECT_STREQ(out, "mixed 123 \xC3\x84z");
    EXPECT_STREQ(text, "MiXeD 123 \xC3\x84Z");
    // With no output buffer the text is lowered in place and returned, and the size of 0 is not
    // held against the call.
    EXPECT_EQ(QLIBCStrCaseLower(text, 0, nullptr, 0), text);
    EXPECT_STREQ(text, "mixed 123 \xC3\x84z");

    char shorter[4];
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrCaseLower(text, 0, shorter, sizeof shorter), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCStrCaseLower(nullptr, 0, out, sizeof out), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// ";," stands for a colon and ";;" for a semicolon. Any other character after a semicolon ends the
// decoding, so "a;xb" yields "a" with result 1 and no error. A single semicolon at the end is
// dropped. The result is the decoded length.
TEST(StrDecodeColon, DecodesTheTwoEscapesAndStopsAtAnyOther)
{
    struct Case {
        const char *text;
        int result;
        const char *decoded;
    };
    const Case cases[] = {
        {"a;,b;;c", 5, "a:b;c"}, {"a;xb", 1, "a"}, {"abc;", 3, "abc"},
        {";;;,", 2, ";:"},       {"", 0, ""},      {"no escapes", 10, "no escapes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        memset(out, '#', sizeof out);
        EXPECT_EQ(QLIBCStrDecodeColon(c.text, out, static_cast<int>(strlen(c.text)) + 1), c.result);
        EXPECT_STREQ(out, c.decoded);
    }

    char text[] = "a;,b";
    char out[8] = "keep";
    QLIBCErrSetCode(0);
    // The room is judged by the encoded length: "a;,b" decodes to 3 characters and would fit in 4
    // bytes, yet 5 are required. The output is left untouched on refusal.
    EXPECT_EQ(QLIBCStrDecodeColon(text, out, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(out, "keep");
    // The last pair passes the text as its own output, which is refused: unlike trimming, decoding
    // has no in-place form.
    for (auto [t, o] : {std::pair{static_cast<const char *>(nullptr), out},
                        std::pair{static_cast<const char *>(text), static_cast<char *>(nullptr)},
                        std::pair{static_cast<const char *>(text), text}}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCStrDecodeColon(t, o, 8), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}
