// The appliance's cksum stand-in and the updater's reading of it.

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/updater/flash_fixture.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/harness/syslog_capture.h"
#include "updt_patch.h"

using kest::test::Exists;
using kest::test::InstallCksumStandIn;
using kest::test::StandInCalls;
using kest::test::WriteFile;

namespace {

std::string Output(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    std::array<char, 256> chunk;
    for (size_t got; pipe != nullptr && (got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        output.append(chunk.data(), got);
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return output;
}

// The command line the stand-ins recorded last; a stand-in that did not run
// fails the comparison instead of the test program.
std::string LastCall()
{
    std::vector<std::string> calls = StandInCalls();
    return calls.empty() ? "<no call recorded>" : calls.back();
}

TEST(CksumStandIn, PrintsWhatTheRealProgramPrints)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/tmp/empty", ""},
        {"/tmp/digits", "123456789"},
        {"/tmp/image", kest::test::ImageBytes(100000, 3)},
        {"/tmp/erased", std::string(70000, '\xFF')},
    };
    // The lengths matter because the POSIX CRC also covers the file's length, in as few bytes as
    // it needs: none for the empty file, one for 9 and three for 70000.
    std::string command = "/usr/bin/cksum";
    for (const auto &[path, content] : files) {
        WriteFile(path, content);
        command += " " + path;
    }
    const std::string real = Output(command);  // the machine's own, before the stand-in
    ASSERT_NE(real, "");
    InstallCksumStandIn();
    EXPECT_EQ(Output(command), real);
    EXPECT_EQ(Output("/usr/bin/cksum < /tmp/digits"), "930766865 9\n");
    // The redirection is the shell's work, so the program sees no argument and prints no name.
    EXPECT_EQ(LastCall(), "/usr/bin/cksum");
}

TEST(CksumStandIn, OptionThreeGivesTheEthernetCrc)
{
    InstallCksumStandIn();
    WriteFile("/tmp/digits", "123456789");
    EXPECT_EQ(Output("/usr/bin/cksum -o 3 /tmp/digits"), "3421780262 9 /tmp/digits\n");
    EXPECT_EQ(LastCall(), "/usr/bin/cksum -o 3 /tmp/digits");
    EXPECT_EQ(Output("/usr/bin/cksum -o3 /tmp/digits"), "3421780262 9 /tmp/digits\n");
    // The same value as 3421780262 above, written in hexadecimal.
    EXPECT_EQ(kest::test::Crc32Of("123456789"), 0xCBF43926u);
    // Output returns neither the error stream nor the exit status, so the command line itself puts
    // both into the text.
    EXPECT_EQ(Output("/usr/bin/cksum /tmp/missing 2>&1; echo $?"),
              "cksum: /tmp/missing: No such file or directory\n1\n");
}

TEST(Cksum, KeepsTheFirstTwoWordsAndPassesThePathUntouched)
{
    InstallCksumStandIn();
    // Passed through a shell, this would run touch and create /tmp/ran. As a plain path it names a
    // file several directories down.
    const std::string path = "/tmp/a b;touch /tmp/ran";
    WriteFile(path, "123456789");
    char crc[16] = "x";
    char size[16] = "x";
    ASSERT_EQ(UPDTCksum(path.c_str(), crc, size), 0);
    EXPECT_STREQ(crc, "930766865");
    EXPECT_STREQ(size, "9");
    EXPECT_FALSE(Exists("/tmp/ran"));
    EXPECT_EQ(LastCall(), "/usr/bin/cksum " + path);
}

// The buffers hold 15 characters and the final NUL. A word of 20 digits fills the first with 15,
// and the remaining 67890 is taken as the second word, so the 4 is never reached. On failure both
// buffers come back empty, even if the program printed two words before it failed.
TEST(Cksum, FailsWithoutTwoWords)
{
    struct Case {
        const char *what;
        const char *script;
        const char *crc;
        const char *size;
        int result;
    } cases[] = {
        {"long words are cut", "echo 12345678901234567890 4 x", "123456789012345", "67890", 0},
        {"the program fails", "echo 1 2 x; exit 1", "", "", -1},
        {"one word only", "echo 1", "", "", -1},
        {"nothing", "true", "", "", -1},
    };
    for (const auto &c : cases) {
        kest::test::InstallStandIn("/usr/bin/cksum", c.script);
        char crc[16] = "x";
        char size[16] = "x";
        EXPECT_EQ(UPDTCksum("/tmp/anything", crc, size), c.result) << c.what;
        EXPECT_STREQ(crc, c.crc) << c.what;
        EXPECT_STREQ(size, c.size) << c.what;
    }
    EXPECT_TRUE(kest::test::SyslogHas(LOG_ERR, "Fail to get checksum of /tmp/anything\n"));
}

}  // namespace
