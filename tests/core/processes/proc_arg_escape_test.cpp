/*
 * Passes texts full of shell syntax through QLIBCProcArgEscape and has real shells print them
 * back, then checks return codes and cut-off output for small buffers. Escape supplies a buffer
 * large enough for its text. ShellOutput builds a printf script and escapes that whole script
 * again, because the shell that popen starts must hand it to the named shell as one -c argument.
 * The escaping is therefore exercised twice per text: on the text itself and on the script that
 * carries it.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness/scratch_dir.h"
#include "qlib_err.h"
#include "qlib_proc.h"

namespace {

std::string Escape(const std::string &text)
{
    // A character takes two bytes, a backslash and itself; a newline takes three, since it is put
    // between single quotes. Allowing four for a newline leaves one to spare: "a\nb" gets 9 bytes
    // and needs 8 with its terminator.
    std::vector<char> out(2 * text.size() + 1 + 2 * std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(QLIBCProcArgEscape(text.c_str(), out.data(), static_cast<int>(out.size())), 0)
        << text;
    return out.data();
}

// What a shell prints for `printf %s <line>`.
std::string ShellOutput(const std::string &shell, const std::string &line)
{
    std::string script = "printf %s " + line;
    std::string command = shell + " -c " + Escape(script);
    FILE *out = popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr);
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) {
        text.append(buf, n);
    }
    EXPECT_EQ(pclose(out), 0) << command;
    return text;
}

}  // namespace

// The escaped text is one literal word on a shell line, whatever it holds:
// nothing in it runs, splits, expands or is lost.
TEST(ProcArgEscape, HostileTextsStayLiteralOnAShellLine)
{
    kest::test::ScratchDir dir("kest-escape");
    std::string marker = dir / "ran";
    const std::string texts[] = {
        "plain",
        "two words",
        "tab\tand  double  blanks",
        "'single quoted'",
        "\"double quoted\"",
        "it's",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "x; touch " + marker,
        "x && touch " + marker + " || touch " + marker,
        "x | touch " + marker,
        "line one\nline two",
        "\ntouch " + marker + "\n",
        "back\\slash\\",
        "$HOME ${PATH} $0 $1 $$",
        "* ? [a-z] ~root {a,b}",
        "a>b<c 2>&1 &",
        "#not a comment",
        "-n",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
        "\x01\x7f\xff",
    };
    for (const char *shell : {"/bin/sh", "/bin/bash"}) {
        for (const std::string &text : texts) {
            SCOPED_TRACE(std::string(shell) + ": " + text);
            std::string escaped = Escape(text);
            EXPECT_EQ(ShellOutput(shell, escaped), text);
            // Inside a larger word as well.
            EXPECT_EQ(ShellOutput(shell, "/volume1/" + escaped + ".tmp"),
                      "/volume1/" + text + ".tmp");
        }
    }
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "an escaped text ran a command";
}

TEST(ProcArgEscape, OutputMustFitWholeCharacters)
{
    char out[16];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(QLIBCProcArgEscape("abc", out, 7), 0);
    EXPECT_STREQ(out, "\\a\\b\\c");

    memset(out, 'x', sizeof out);
    // Two pairs and the terminator take 5 bytes; the third pair would need 7.
    EXPECT_EQ(QLIBCProcArgEscape("abc", out, 6), -1);
    EXPECT_STREQ(out, "\\a\\b");  // ended where it stands, never half a pair
    // The pair for a is two bytes, the quoted newline three and the terminator one: all 6 are used
    // and b has no room.
    EXPECT_EQ(QLIBCProcArgEscape("a\nb", out, 6), -1);
    EXPECT_STREQ(out, "\\a'\n'");
    EXPECT_EQ(QLIBCProcArgEscape("", out, 1), 0);
    EXPECT_STREQ(out, "");

    // The refusals below return -1 yet leave the error code at zero, so the return value is the
    // only sign of them.
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCProcArgEscape(nullptr, out, sizeof out), -1);
    EXPECT_EQ(QLIBCProcArgEscape("a", nullptr, 4), -1);
    EXPECT_EQ(QLIBCProcArgEscape("a", out, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0);
}
