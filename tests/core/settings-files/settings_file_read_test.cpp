// The settings-file readers: keys, pairs, sections, lines and folder listings,
// and the line matchers under them.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "support/harness/container_view.h"
#include "support/harness/scratch_dir.h"

using kest::test::Hash;
using kest::test::Items;
using kest::test::List;
using kest::test::Pairs;
using Pairs_t = std::map<std::string, std::string>;

namespace {

// Fixture for tests that need a real file. GoogleTest builds a new fixture object for each test,
// so a test starts with its own scratch_ and must write what it reads.
class FileRead : public testing::Test {
protected:
    std::string Path(const std::string &name) const { return scratch_ / name; }
    // The file "f" holding content.
    std::string File(const std::string &content)
    {
        // The name is the same on every call, so a second File() replaces the content of the
        // first. A path string kept from an earlier call then names the new content.
        scratch_.Write("f", content);
        return Path("f");
    }

    kest::test::ScratchDir scratch_;
};

}  // namespace

// The result counts the value and its terminator: "x y" gives 3 + 1 = 4, and an empty value gives
// 1. That keeps an empty value apart from 0, which means no value was found, and from -1, which is
// a failure. Flag 0x1 asks for the last match instead of the first.
TEST_F(FileRead, GetKeyValueCases)
{
    struct Case {
        const char *content;
        const char *key;
        // The size told to the reader, not the real size of the buffer; the loop clips it to 64.
        int size;
        int flags;
        int result;
        const char *value;  // expected in the buffer, or null: untouched
        int code;           // expected error code when the result is not positive
    } cases[] = {
        {"a=1\na=2\n", "a", 64, 0, 2, "1", 0},
        {"a=1\na=2\n", "a", 64, 0x1, 2, "2", 0},
        {"  name  =  \"x y\"  \n", "name", 64, 0, 4, "x y", 0},
        {"a=x=y\n", "a", 64, 0, 4, "x=y", 0},
        {"a=1\r\n", "a", 64, 0, 2, "1", 0},
        {"\"a\"=1\n", "a", 64, 0, 2, "1", 0},
        {"b=0\na=1", "a", 64, 0, 2, "1", 0},
        {"[s]\na=1\n", "a", 64, 0, 2, "1", 0},
        {"A=1\n", "a", 64, 0, 0, nullptr, 0x2000},
        {"ab=1\n", "a", 64, 0, 0, nullptr, 0x2000},
        {"a\n", "a", 64, 0, 0, nullptr, 0x2000},
        // Nothing after "=" is no value; a blank is the empty value.
        {"a=\n", "a", 64, 0, 0, nullptr, 0x2000},
        {"a= \n", "a", 64, 0, 1, "", 0},
        {"a=\"\"\n", "a", 64, 0, 1, "", 0},
        // First match: an empty one hides the key; last match: the last value wins.
        {"a=\na=1\n", "a", 64, 0, 0, nullptr, 0x2000},
        {"a=\na=1\n", "a", 64, 0x1, 2, "1", 0},
        {"a=1\na=\n", "a", 64, 0x1, 2, "1", 0},
        {"a=1\na=\na=3\n", "a", 64, 0x1, 2, "3", 0},
        {"a=\na\n", "a", 64, 0x1, 0, nullptr, 0x2000},
        // Comments begin in the first column only.
        {"# a=1\n", "# a", 64, 0, 0, nullptr, 0x2000},
        {" # a=1\n", "# a", 64, 0, 2, "1", 0},
        {";a=1\n#a=2\n", "a", 64, 0, 0, nullptr, 0x2000},
        // The value must fit with its terminator.
        {"a=0123456789\n", "a", 10, 0, -1, nullptr, 0x0100},
        {"a=0123456789\n", "a", 11, 0, 11, "0123456789", 0},
        {"a=0123456789\n", "a", 0x7fff, 0x1, 11, "0123456789", 0},
        // A last match too long leaves the buffer as it was, not holding an earlier one.
        {"a=1\na=0123456789\n", "a", 10, 0x1, -1, nullptr, 0x0100},
        {"a=0123456789\na=1\n", "a", 10, 0x1, 2, "1", 0},
        {"", "a", 64, 0, 0, nullptr, 0x2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("content \"") + c.content + "\" key " + c.key + " flags " +
                     std::to_string(c.flags));
        std::string file = File(c.content);
        char buf[64];
        // The filler makes a write visible: where no value is expected, the first byte must still
        // be '@' after the call.
        memset(buf, '@', sizeof buf);
        // An untouched buffer has to end as a string too, or a failing EXPECT_STREQ would read
        // past it.
        buf[sizeof buf - 1] = '\0';
        // Clears the code left by the row before. A successful row expects 0 below and would
        // otherwise see the earlier failure.
        QLIBCErrSetCode(0);
        // Keeps the claimed size within the real buffer: the row with 0x7fff passes 64, the rows
        // with 10 and 11 pass unchanged.
        int size = std::min(c.size, static_cast<int>(sizeof buf));
        EXPECT_EQ(QLIBCFileGetKeyValue(file.c_str(), c.key, buf, size, c.flags), c.result);
        if (c.value != nullptr) {
            EXPECT_STREQ(buf, c.value);
        } else {
            // On failure or absence the buffer must be left alone. In the row "a=1, a=0123456789"
            // with size 10, the earlier "1" would fit, yet it must not show up here.
            EXPECT_EQ(buf[0], '@');
        }
        EXPECT_EQ(QLIBCErrGet(), c.result > 0 ? 0 : c.code);
    }
}

// A null buffer with size 0 asks only for the room needed: ten digits and the terminator make 11.
// A caller can allocate that much and call again.
TEST_F(FileRead, GetKeyValueMeasuresWithANullBuffer)
{
    std::string file = File("a=0123456789\n");
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCFileGetKeyValue(file.c_str(), "a", nullptr, 0, 0), 11);
    EXPECT_EQ(QLIBCErrGet(), 0);
    EXPECT_EQ(QLIBCFileGetKeyValue(file.c_str(), "b", nullptr, 0, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
}

// All rows return -1 and differ in the error code, which is how a caller tells a refused argument
// from a file that cannot be opened or one that cannot be read. A null buffer is refused here
// because its size is 8; with size 0 it is the measuring call.
TEST_F(FileRead, GetKeyValueFailures)
{
    std::string file = File("a=1\n");
    const std::string folder = scratch_.Path() + "/folder";
    // Has to succeed, or the folder row would name a path that does not exist and meet the open
    // failure instead of the read failure.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    char buf[8];
    struct Case {
        const char *file;
        const char *key;
        char *buf;
        int size;
        int flags;
        int code;
    } cases[] = {
        {nullptr, "a", buf, 8, 0, 0x0D00},
        {file.c_str(), nullptr, buf, 8, 0, 0x0D00},
        {file.c_str(), "a", buf, 8, -1, 0x0D00},
        {file.c_str(), "a", nullptr, 8, 0, 0x0D00},
        {"/nonexistent/f", "a", buf, 8, 0, 0x0900},
        // A directory opens but cannot be read: a failure, not an absent key.
        {folder.c_str(), "a", buf, 8, 0, 0x0A00},
        // In a folder others can write (the scratch lies in /tmp), anything
        // but root's own regular file is not opened at all.
        {scratch_.Path().c_str(), "a", buf, 8, 0, 0x0900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QLIBCFileGetKeyValue(c.file, c.key, c.buf, c.size, c.flags), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

// The last argument is the default, and it comes back only when the key is absent. A present key
// gives 1 or 0, compared without regard to case ("YES" equals "yes"). Failures give 0 and not the
// default, so a caller who passes a default of 1 still gets 0 for an unreadable file.
TEST_F(FileRead, CheckKeyValue)
{
    // The 600 characters are more than the check can hold: it reports 0x0100 and answers 0,
    // although the key is there.
    std::string file = File("on=YES\noff=no\nlong=" + std::string(600, 'x') + "\n");
    EXPECT_EQ(QLIBCFileCheckKeyValue(file.c_str(), "on", "yes", 7), 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(file.c_str(), "off", "yes", 7), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(file.c_str(), "absent", "yes", 7), 7);
    EXPECT_EQ(QLIBCFileCheckKeyValue(file.c_str(), "long", "yes", 7), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    EXPECT_EQ(QLIBCFileCheckKeyValue("/nonexistent", "on", "yes", 7), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(file.c_str(), "on", nullptr, 7), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// The matcher writes into the line it is given, ending it at the first "=" whether or not the key
// matches: "ab=1" becomes "ab" even when "a" was asked for. "a=b=c" is cut to "a", and a line
// without "=" stays whole. Comment lines are turned down before the cut, so "#a=1" is unchanged.
TEST(FileLines, LineKeyMatchCutsTheLineAtItsFirstEquals)
{
    struct Case {
        const char *line;
        const char *key;
        int match;
        const char *after;
    } cases[] = {
        {" a = 1\n", "a", 1, " a "}, {"a=b=c\n", "a", 1, "a"}, {"\"a\"=1", "a", 1, "\"a\""},
        {"a\n", "a", 1, "a\n"},      {"ab=1", "a", 0, "ab"},   {"#a=1", "#a", 0, "#a=1"},
        {";a=1", ";a", 0, ";a=1"},   {"=a", "a", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A writable copy, because the matcher cuts the line in place and the table holds string
        // literals, which must not be modified.
        std::string line = c.line;
        EXPECT_EQ(QLIBCFileLineKeyMatch(&line[0], c.key), c.match);
        // Compared as a C string on purpose: the cut puts a terminator inside the std::string,
        // whose own length does not change.
        EXPECT_STREQ(line.c_str(), c.after);
    }
    EXPECT_EQ(QLIBCFileLineKeyMatch(nullptr, "a"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// A header starts with "[" in the first column and has "]" as its last character before trailing
// blanks and the line end. "[global] x]" is therefore a header, but its name runs to the last
// bracket, so it does not match "global". Names are compared with case.
TEST(FileLines, SectionHeaders)
{
    struct Case {
        const char *line;
        int header;
        int matchesGlobal;
    } cases[] = {
        {"[global]\n", 1, 1},
        {"[global]  \n", 1, 1},
        {"[global] \r\n", 1, 1},
        {"[Global]\n", 1, 0},
        {" [global]\n", 0, 0},
        {"[global] x]\n", 1, 0},
        {"[globalx]\n", 1, 0},
        {"[global\n", 0, 0},
        {"[glob]al]\n", 1, 0},
        {"[]\n", 1, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The length is passed separately and here includes the line end: 9 for "[global]\n".
        EXPECT_EQ(QLIBCFileIsSectionLine(c.line, strlen(c.line)), c.header);
        EXPECT_EQ(QLIBCFileMatchSection(c.line, strlen(c.line), "global"), c.matchesGlobal);
    }
    // A null line gives -1, distinct from the 0 of a line that does not match.
    EXPECT_EQ(QLIBCFileMatchSection(nullptr, 0, "global"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// A comment line matches nothing, not even the empty pattern, but only if its mark is in the first
// column. Ignoring case uses full case folding, where "ß" becomes "ss": "Straße" and "STRASSE"
// both fold to "strasse".
TEST(FileLines, LineMatchCases)
{
    struct Case {
        const char *line;
        const char *pattern;
        // As the rows show, 0x2 ties the pattern to the start of the line and 0x4 to its end; both
        // together want the whole text, and neither means anywhere in the line. 0x400 ignores
        // case.
        int flags;
        int match;
    } cases[] = {
        {"enable=yes\n", "yes", 0x4, 1},
        {"enable=yes", "yes", 0x4, 1},
        {"es", "yes", 0x4, 0},
        {"yes=no\n", "yes", 0x4, 0},
        {"a=yes\nb\n", "yes", 0x4, 1},  // the text ends at its first newline
        {"enable=yes\n", "enable", 0x2, 1},
        {" enable=yes\n", "enable", 0x2, 0},
        {"enable=yes\n", "enable=yes\n", 0x2, 1},
        {"enable=yes\n", "e=y", 0, 1},
        {"enable=yes\n", "yes\n", 0, 1},  // the substring test sees the newline
        {"enable=yes\n", "no", 0, 0},
        {"#enable=yes\n", "yes", 0, 0},
        {";enable=yes\n", "", 0, 0},
        {" #enable=yes\n", "yes", 0, 1},
        {"Enable=YES\n", "enable=yes", 0, 0},
        {"Enable=YES\n", "enable=yes", 0x400, 1},
        {"Straße\n", "STRASSE", 0x400 | 0x2, 1},
        {"enable=yes", "ENABLE", 0x400 | 0x2 | 0x4, 0},
        {"enable", "ENABLE", 0x400 | 0x2 | 0x4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.pattern + " / " + std::to_string(c.flags));
        EXPECT_EQ(QLIBCFileLineMatch(c.line, c.pattern, c.flags), c.match);
    }
    // Refused flags give the same 0 as no match, so only the error code tells the two apart.
    EXPECT_EQ(QLIBCFileLineMatch("a", "a", -1), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// This reader ignores section headers and takes the pairs of the whole file into one hash. What
// the hash held before stays, and a key met twice keeps its later value, here "3" for a. Lines
// without "=" or without a key are passed over, while "d=" is a pair with an empty value.
TEST_F(FileRead, GetPairReadsEveryPairOfTheFile)
{
    std::string file = File(
        "# comment=1\n; other=2\na = \"1\"\n[sec]\nb=2\na=3\nnoequals\n=x\n"
        "  # c = 4\nd=\n");
    Hash hash({{"before", "kept"}});
    EXPECT_EQ(QLIBCFileGetPair(file.c_str(), &hash.p), 5);
    EXPECT_EQ(Pairs(hash.p),
              (Pairs_t{{"before", "kept"}, {"a", "3"}, {"b", "2"}, {"# c", "4"}, {"d", ""}}));

    EXPECT_EQ(QLIBCFileGetPair("/nonexistent", &hash.p), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_EQ(QLIBCFileGetPair(file.c_str(), nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// The last argument is a set of separator characters, not one string. Separators before the key
// and a run of them after it are skipped; the rest of the line is the value, so "c\t4 5" gives "4
// 5". With no wanted list a repeated key takes its last value (a is "3"), with one its first (a is
// "1").
TEST_F(FileRead, GetKeysWithAndWithoutAWantedList)
{
    std::string file = File("# a 0\n  a  \"1\"\nb 2\na 3\nnosep\nc\t4 5\n");
    {
        Hash all;
        EXPECT_EQ(QLIBCFileGetKeys(file.c_str(), nullptr, &all.p, " \t"), 3);
        EXPECT_EQ(Pairs(all.p), (Pairs_t{{"a", "3"}, {"b", "2"}, {"c", "4 5"}}));
        // An empty list means the same as a null one: all keys, not none.
        List empty;
        Hash alsoAll;
        EXPECT_EQ(QLIBCFileGetKeys(file.c_str(), empty.p, &alsoAll.p, " \t"), 3);
        EXPECT_EQ(Pairs(alsoAll.p), Pairs(all.p));
    }
    // Wanted keys: the first occurrence of each, nothing else.
    List wanted({"a", "c", "missing"});
    Hash some;
    EXPECT_EQ(QLIBCFileGetKeys(file.c_str(), wanted.p, &some.p, " \t"), 2);
    EXPECT_EQ(Pairs(some.p), (Pairs_t{{"a", "1"}, {"c", "4 5"}}));
    // The caller's list must come back whole, including the names that were found.
    EXPECT_EQ(Items(wanted.p), (std::vector<std::string>{"a", "c", "missing"}));

    // This rewrites "f", so from here on the older path in file leads to the new content too.
    std::string equals = File("x=1\n==y=2\n");
    Hash pairs;
    EXPECT_EQ(QLIBCFileGetKeys(equals.c_str(), nullptr, &pairs.p, "="), 2);
    EXPECT_EQ(Pairs(pairs.p), (Pairs_t{{"x", "1"}, {"y", "2"}}));

    EXPECT_EQ(QLIBCFileGetKeys(file.c_str(), nullptr, &pairs.p, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCFileGetKeys("/nonexistent", nullptr, &pairs.p, "="), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// Only the first header that matches exactly opens the section. In the first content the indented
// " [global]" and the differently cased "[Global]" are passed over, and the second "[global]" ends
// the body, so "late" is not read. Inside a section "#c=3" counts as a pair, unlike in
// QLIBCFileGetPair.
TEST_F(FileRead, GetSectionReadsTheBodyOfTheFirstMatchingHeader)
{
    const std::string content =
        "a=top\n"
        " [global]\n"
        "[Global]\n"
        "x=wrong\n"
        "[global]  \n"
        "a = \"1\"\n"
        "#c=3\n"
        "noequals\n"
        "empty=\n"
        "a=2\n"
        "[global]\n"
        "late=1\n";
    struct Case {
        std::string content;
        Pairs_t pairs;
    } cases[] = {
        {content, {{"a", "2"}, {"#c", "3"}, {"empty", ""}}},
        // A line that begins with "[" ends the section, a header or not.
        {"[global]\na=1\n[broken\nb=2\n", {{"a", "1"}}},
        {"[global]\na=1\n[other]\nb=2\n", {{"a", "1"}}},
        {"[global]\n", {}},
        {"[other]\na=1\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        Hash hash;
        QLIBCErrSetCode(0);
        // The result is the number of entries in the hash, not of lines read: the first content
        // has four pair lines, but a occurs twice, so 3 is expected.
        EXPECT_EQ(QLIBCFileGetSection(File(c.content).c_str(), "global", &hash.p),
                  static_cast<int>(c.pairs.size()));
        EXPECT_EQ(Pairs(hash.p), c.pairs);
        // A section that is not there is no error for this reader: the result is 0 and the code
        // stays clear.
        EXPECT_EQ(QLIBCErrGet(), 0);
    }
    Hash before({{"kept", "1"}});
    // The section is absent, yet the result is 1, because the entry already in the hash is
    // counted.
    EXPECT_EQ(QLIBCFileGetSection(File("[other]\n").c_str(), "global", &before.p), 1);
    EXPECT_EQ(QLIBCFileGetSection("/nonexistent", "global", &before.p), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// Success is 0 here, not a length, and a value that does not fit is cut: size 5 leaves "0123" and
// the terminator. QLIBCFileGetKeyValue fails in that case instead.
TEST_F(FileRead, GetSectionValue)
{
    std::string file = File("[s]\nkey=0123456789\n[empty]\n#only a comment\n");
    char buf[32];
    EXPECT_EQ(QLIBCFileGetSectionValue(file.c_str(), "s", "key", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(QLIBCFileGetSectionValue(file.c_str(), "s", "key", buf, 5), 0);
    EXPECT_STREQ(buf, "0123");

    struct Failure {
        const char *section;
        const char *key;
        int size;
        // A section without pairs gives the same 0x2200 as a section that does not exist; 0x2000
        // is kept for a key absent from a section that has pairs.
        int code;
    } failures[] = {
        {"s", "other", 32, 0x2000}, {"missing", "key", 32, 0x2200}, {"empty", "key", 32, 0x2200},
        {"s", "key", 0, 0x0D00},    {nullptr, "key", 32, 0x0D00},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.code);
        EXPECT_EQ(QLIBCFileGetSectionValue(file.c_str(), f.section, f.key, buf, f.size), -1);
        EXPECT_EQ(QLIBCErrGet(), f.code);
    }
}

// The name runs from the first "[" to the last "]", so "[a] b]" is listed as "a] b" and inner
// blanks are kept. Repeated names are listed again. The result is the length of the list: four
// headers and the entry "before" make 5.
TEST_F(FileRead, EnumSectionListsEveryHeaderInFileOrder)
{
    std::string file = File("[b]\n x=1\n [not]\n[a] b]  \n[b]\n[ spaced ]\n#[comment]\n");
    List list({"before"});
    EXPECT_EQ(QLIBCFileEnumSection(file.c_str(), &list.p), 5);
    EXPECT_EQ(Items(list.p), (std::vector<std::string>{"before", "b", "a] b", "b", " spaced "}));

    // A header too long for the format stops the listing after what it found.
    std::string longName(1030, 'n');
    List partial;
    file = File("[first]\n[" + longName + "]\n[third]\n");
    // The result is -1, but the list keeps "first"; a caller must not take a list with entries as
    // a sign of success.
    EXPECT_EQ(QLIBCFileEnumSection(file.c_str(), &partial.p), -1);
    EXPECT_EQ(Items(partial.p), (std::vector<std::string>{"first"}));
    EXPECT_EQ(QLIBCFileEnumSection("/nonexistent", &partial.p), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// The result is the line's length without its line end, plus the terminator: "first yes" gives 9 +
// 1 = 10. "third yes" also gives 10, though no newline follows it. The comment "# yes" is no
// match, and a line too long for the buffer fails instead of being cut.
TEST_F(FileRead, GetLine)
{
    std::string file = File("# yes\nfirst yes\nsecond yes\nno\nthird yes");
    char buf[16];
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "yes", buf, sizeof buf, 0), 10);
    EXPECT_STREQ(buf, "first yes");
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "yes", buf, sizeof buf, 0x1), 10);
    EXPECT_STREQ(buf, "third yes");
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "second", buf, sizeof buf, 0x2), 11);
    EXPECT_STREQ(buf, "second yes");
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "maybe", buf, sizeof buf, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "second", buf, 5, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    EXPECT_EQ(QLIBCFileGetLine(file.c_str(), "yes", buf, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCFileGetLine("/nonexistent", "yes", buf, sizeof buf, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// A piece holds at most 1023 characters, so 2500 are listed as 1023 + 1023 + 454. The line end
// stays on the last piece, and that is how a caller can see where a long line stops. The result is
// 0 on success, not a count.
TEST_F(FileRead, ReadLinesSplitsLongLinesIntoPieces)
{
    std::string longLine(2500, 'x');
    std::string file = File("one\n" + longLine + "\nlast");
    List list;
    ASSERT_EQ(QLIBCFileReadLines(file.c_str(), &list.p), 0);
    EXPECT_EQ(Items(list.p),
              (std::vector<std::string>{"one\n", std::string(1023, 'x'), std::string(1023, 'x'),
                                        std::string(454, 'x') + "\n", "last"}));
    EXPECT_EQ(QLIBCFileReadLines("/nonexistent", &list.p), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// Links are followed here: "linkdir" is listed as a directory, while "dangling" leads to nothing
// and is left out, as is the fifo. Flag 0x40 selects directories and 0x80 regular files; 0x4 and
// 0x400 act on the name as they do in the line matcher.
TEST_F(FileRead, EnumDirSelectsKindsAndNames)
{
    scratch_.Write("file.conf", "");
    scratch_.Write("other.txt", "");
    ASSERT_EQ(mkdir(Path("sub.conf").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("sub.conf").c_str(), Path("linkdir").c_str()), 0);
    ASSERT_EQ(symlink(Path("missing").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    struct Case {
        const char *pattern;
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, 0, {"file.conf", "linkdir", "other.txt", "sub.conf"}},
        {nullptr, 0x40, {"linkdir", "sub.conf"}},
        {nullptr, 0x80, {"file.conf", "other.txt"}},
        {".conf", 0x4, {"file.conf", "sub.conf"}},
        {"CONF", 0x80 | 0x400, {"file.conf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        List list;
        EXPECT_EQ(QLIBCFileEnumDir(scratch_.Path().c_str(), c.pattern, &list.p, c.flags),
                  static_cast<int>(c.names.size()));
        std::vector<std::string> names = Items(list.p);
        // A directory is read in no fixed order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
    // In a folder others may write a link is nothing to list: whoever laid
    // it decides what it leads to.
    ASSERT_EQ(mkdir(Path("open").c_str(), 0777), 0);
    // The mode given to mkdir is reduced by the umask, so only chmod makes sure the folder is
    // really writable by others.
    ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
    scratch_.Write("open/f", "");
    ASSERT_EQ(symlink(Path("sub.conf").c_str(), Path("open/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(Path("file.conf").c_str(), Path("open/linkfile").c_str()), 0);
    List open;
    EXPECT_EQ(QLIBCFileEnumDir(Path("open").c_str(), nullptr, &open.p, 0), 1);
    EXPECT_EQ(Items(open.p), std::vector<std::string>{"f"});
    List list;
    EXPECT_EQ(QLIBCFileEnumDir(Path("nonexistent").c_str(), nullptr, &list.p, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
}

// QLIBCFileCheckDir wants an absolute path other than the root and sets 0x0D00 for the rest,
// though the result is 0 either way. QLIBCFileExist follows links but says 0 for a directory, so
// it answers for files only.
TEST_F(FileRead, PathChecks)
{
    scratch_.Write("file", "");
    ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(QLIBCFileCheckDir(scratch_.Path().c_str()), 1);
    EXPECT_EQ(QLIBCFileCheckDir(Path("file").c_str()), 0);
    EXPECT_EQ(QLIBCFileCheckDir(Path("missing").c_str()), 0);
    for (const char *bad : {"/", "tmp", ""}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCFileCheckDir(bad), 0);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00) << bad;
    }
    EXPECT_EQ(QLIBCFileExist(Path("file").c_str()), 1);
    EXPECT_EQ(QLIBCFileExist(Path("link").c_str()), 1);
    EXPECT_EQ(QLIBCFileExist(scratch_.Path().c_str()), 0);
    EXPECT_EQ(QLIBCFileExist(Path("missing").c_str()), 0);
    EXPECT_EQ(QLIBCFileExist(nullptr), 0);
}

// A usable format has the key text, then "=", then the value text on the same line, and a line
// end. "%%" is plain text, so "%%s=%s\n%s" has no key before its "=". Widths such as "%5s" and a
// lone "%" at the end are refused. Null is accepted.
TEST(FileLines, CheckFormatWantsAKeyLine)
{
    for (const char *good : {"%s=%s\n", "%s=\"%s\"\n", "\t%s = %s\n", "%s=%s%%\n", "%s=%s\n\n"}) {
        EXPECT_EQ(QLIBIFileCheckFormat(good), 1) << good;
    }
    EXPECT_EQ(QLIBIFileCheckFormat(nullptr), 1);
    // Exactly the two texts, nothing that reads another argument or writes one.
    for (const char *bad :
         {"%s", "%s=%s", "%s %s\n", "=%s%s\n", "%s=\n%s", "%s=%s\n%n", "%s=%s\n%s", "%s=%p\n",
          "%d=%s\n", "%s=%5s\n", "%s=%s%\n", "%%s=%s\n%s", "%s=%s\n%"}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBIFileCheckFormat(bad), 0) << bad;
        EXPECT_EQ(QLIBCErrGet(), 0x4000) << bad;
    }
}
