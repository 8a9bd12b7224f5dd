/*
 * Checks three ways of splitting text into lines against one shared table, so that they must cut
 * alike: LineReader and ReadLine work on a stream, TextLines on text in memory. StreamOf puts a
 * case's text into a temporary file for the first two. Separate tests cover a stream already at
 * its end and one that cannot be read.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "owned_ptr.h"

namespace {

using namespace std::string_literals;

struct LineCase {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
    // Whether the last line had its newline. It is compared only when there are lines, so its
    // value in the empty case plays no part.
    bool lastEnded;
};

const std::vector<LineCase> &LineCases()
{
    // A final newline ends a line and opens no new one: "\n\nthree\n\n" is four lines, not five.
    // The s suffix keeps a literal's full length; without it the text with the NUL would stop at
    // "be".
    static const std::vector<LineCase> cases = {
        {"empty", "", {}, false},
        {"one ended", "one\n", {"one"}, true},
        {"last without newline", "one\ntwo", {"one", "two"}, false},
        {"empty lines", "\n\nthree\n\n", {"", "", "three", ""}, true},
        {"a NUL inside", "be\0fore\nafter\n"s, {"be\0fore"s, "after"}, true},
        {"long line",
         std::string(200000, 'l') + "\nshort",
         {std::string(200000, 'l'), "short"},
         false},
        {"carriage return kept", "dos\r\n", {"dos\r"}, true},
    };
    return cases;
}

kest::base::UniqueFile StreamOf(const std::string &text)
{
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    // Written by size, not as a C string, so that a NUL inside the text reaches the file.
    EXPECT_EQ(fwrite(text.data(), 1, text.size(), file), text.size());
    // Besides going back to the start, this is the positioning call a stream needs between writing
    // and reading.
    rewind(file);
    return kest::base::UniqueFile(file);
}

TEST(LineReader, GivesEachLineWithoutItsNewline)
{
    for (const LineCase &c : LineCases()) {
        SCOPED_TRACE(c.name);
        kest::base::UniqueFile stream = StreamOf(c.text);
        kest::base::LineReader reader(stream.get());
        std::vector<std::string> lines;
        for (std::string_view line; reader.Next(&line);) {
            // Copied, so the comparison does not depend on how long the view stays valid.
            lines.emplace_back(line);
            // Looks one past the view: a NUL has to stand there, so that a line can also be used
            // as a C string.
            EXPECT_EQ(line.data()[line.size()], '\0');
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(reader.Failed());
        if (!lines.empty()) {
            EXPECT_EQ(reader.Ended(), c.lastEnded);
        }
    }
}

TEST(LineReader, ReadLineAndTextLinesAgree)
{
    for (const LineCase &c : LineCases()) {
        SCOPED_TRACE(c.name);
        kest::base::UniqueFile stream = StreamOf(c.text);
        std::vector<std::string> read;
        for (std::string line; kest::base::ReadLine(stream.get(), &line);) {
            read.push_back(line);
        }
        EXPECT_EQ(read, c.lines);

        std::vector<std::string> held;
        kest::base::TextLines lines(c.text);
        for (std::string_view line; lines.Next(&line);) {
            held.emplace_back(line);
        }
        EXPECT_EQ(held, c.lines);
    }
}

TEST(LineReader, ReadLineAtTheEndLeavesNothing)
{
    kest::base::UniqueFile stream = StreamOf("");
    std::string line = "old";
    EXPECT_FALSE(kest::base::ReadLine(stream.get(), &line));
    // The old content must go as well, or a caller that ignores the result would see a stale line.
    EXPECT_EQ(line, "");
}

TEST(LineReader, ReadErrorIsNotTheEnd)
{
    // A stream opened for writing only: reading fails.
    kest::base::UniqueFile stream(fopen("/dev/null", "w"));
    ASSERT_NE(stream, nullptr);
    kest::base::LineReader reader(stream.get());
    std::string_view line;
    EXPECT_FALSE(reader.Next(&line));
    // Next gives false both at the end and on an error; Failed is what tells them apart.
    EXPECT_TRUE(reader.Failed());
}

}  // namespace
