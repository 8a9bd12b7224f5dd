// Replacing the lines of one image in a checksum list by the package's line.

#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/harness/step_cut.h"
#include "support/harness/syslog_capture.h"
#include "updt_boot.h"

using kest::test::ReadFile;
using kest::test::SyslogLike;
using kest::test::WriteFile;

namespace {

// Checks that UPDTReplaceChecksumLine takes one image's line from the package's list and puts it
// in place of that image's lines in the target list. The tests write both lists, call the function
// and compare the whole target text, including the sums in its trailer. Others make sure that a
// failed call changes nothing, that neither a planted link nor an odd file name leads to writes
// elsewhere, and that an interrupted run leaves a complete list behind.
const std::string kList = "/volume1/upd@te/checksum.kest";
const std::string kTarget = "/tmp/bootmnt/checksum.kest";

// The fields are CRC, size, name, offset and sample. A trailer sums size, offset and sample but
// not the CRC: the three old lines give 600, 693 and 150.
const std::string kKernel = "11 100 zImage 150 40\n";
const std::string kRamdisk = "22 200 rd.bin 210 50\n";
const std::string kVendor = "33 300 vendor 333 60\n";
const std::string kNewKernel = "44 120 zImage 130 70\n";

// The prefix of the lines it logs.
const std::string kFile = "replace_checksum_line.cpp:%d ";

}  // namespace

TEST(ReplaceChecksumLine, ReplacesTheImagesLinesAndKeepsTheTrailerValid)
{
    struct Case {
        const char *what;
        std::string target;
        std::string expected;
    };
    const Case cases[] = {
        {"no trailer: the new line goes last", kKernel + kRamdisk + kVendor,
         kRamdisk + kVendor + kNewKernel},
        {"every line of the image goes", kKernel + kRamdisk + kKernel, kRamdisk + kNewKernel},
        {"a last line without newline stays a line of its own", kRamdisk + "33 300 vendor 333 60",
         kRamdisk + kVendor + kNewKernel},
        // 200 + 300 + 120, 210 + 333 + 130, 50 + 60 + 70.
        {"the trailer stays last with new sums",
         kKernel + kRamdisk + kVendor + "#\tKestcksum 600 693 150\n",
         kRamdisk + kVendor + kNewKernel + "#\tKestcksum 620 673 180\n"},
    };
    // The name zImage.old begins with the pattern but must not be taken for it: the whole name has
    // to match, or its line would turn up in the results.
    WriteFile(kList, "55 1 VERSION 1 1\n" + kNewKernel + "66 1 zImage.old 1 1\n");
    for (const Case &c : cases) {
        WriteFile(kTarget, c.target);
        EXPECT_EQ(UPDTReplaceChecksumLine(kList.c_str(), kTarget.c_str(), "zImage"), 0) << c.what;
        EXPECT_EQ(ReadFile(kTarget), c.expected) << c.what;
    }
    // The temporary file beside the package's list carries the process id in its name and must be
    // gone after success.
    EXPECT_NE(access((kList + ".tmp." + std::to_string(getpid())).c_str(), F_OK), 0);
}

TEST(ReplaceChecksumLine, FailuresLeaveTheTargetAlone)
{
    struct Case {
        const char *list;
        const char *target;
        const char *pattern;
        std::string logged;
    };
    const std::string missing = " [No such file or directory]";
    const Case cases[] = {
        {kList.c_str(), kTarget.c_str(), "vendor",
         "Pattern [vendor] doesn't present in [" + kList + "]"},
        {kList.c_str(), nullptr, "zImage", "Bad parameter"},
        {"/volume1/none", kTarget.c_str(), "zImage", "Failed to open /volume1/none" + missing},
        {kList.c_str(), "/tmp/none", "zImage", "Failed to open /tmp/none" + missing},
    };
    WriteFile(kList, kNewKernel);
    // Written once, before the loop, so damage done by one case would also show in the cases after
    // it.
    WriteFile(kTarget, kKernel + kRamdisk);
    for (const Case &c : cases) {
        EXPECT_EQ(UPDTReplaceChecksumLine(c.list, c.target, c.pattern), -1) << c.logged;
        EXPECT_TRUE(SyslogLike(LOG_ERR, kFile + c.logged)) << c.logged;
        EXPECT_EQ(ReadFile(kTarget), kKernel + kRamdisk) << c.logged;
    }
}

TEST(ReplaceChecksumLine, TemporaryIsNotWrittenThroughALink)
{
    WriteFile(kList, kNewKernel);
    WriteFile(kTarget, kKernel);
    WriteFile("/tmp/victim", "keep me");
    // The function runs in this process, so the test can work out the temporary's name beforehand
    // and put a link there. The call still has to succeed without touching the link's target.
    std::string temporary = kList + ".tmp." + std::to_string(getpid());
    ASSERT_EQ(symlink("/tmp/victim", temporary.c_str()), 0);
    EXPECT_EQ(UPDTReplaceChecksumLine(kList.c_str(), kTarget.c_str(), "zImage"), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep me");
    EXPECT_EQ(ReadFile(kTarget), kNewKernel);
}

TEST(ReplaceChecksumLine, TheTargetNameReachesNoShell)
{
    // In a shell the semicolon would end the command and touch would create /tmp/pwned. Taken
    // literally, it is a file below a directory with an odd name.
    const std::string target = "/tmp/bootmnt/list;touch${IFS}/tmp/pwned";
    WriteFile(kList, kNewKernel);
    WriteFile(target, kKernel + kRamdisk);
    EXPECT_EQ(UPDTReplaceChecksumLine(kList.c_str(), target.c_str(), "zImage"), 0);
    EXPECT_EQ(ReadFile(target), kRamdisk + kNewKernel);
    EXPECT_FALSE(kest::test::Exists("/tmp/pwned"));
}

namespace {

// Gives the step the form RunStepCutAt takes, a function without arguments.
int ReplaceKernelLine()
{
    return UPDTReplaceChecksumLine(kList.c_str(), kTarget.c_str(), "zImage");
}

}  // namespace

TEST(ReplaceChecksumLine, ACutLeavesTheOldListOrTheNewOneWhole)
{
    // The list on the boot partition is what every later verification reads:
    // a part of it would fail them all. Cut at the first write, or by a move
    // of the file onto the partition that dies half-way.
    kest::test::InstallStandIn("/bin/mv",
                               "for a; do src=$dst; dst=$a; done\n"
                               "head -c 8 \"$src\" > \"$dst\"; kill -KILL $PPID; exit 1\n");
    struct Case {
        const char *what;
        rlim_t limit;
    };
    for (const Case &c : {Case{"at the first write", 0}, Case{"in a move", RLIM_INFINITY}}) {
        SCOPED_TRACE(c.what);
        WriteFile(kList, kNewKernel);
        WriteFile(kTarget, kKernel + kRamdisk);
        int status = kest::test::RunStepCutAt(ReplaceKernelLine, c.limit);
        const std::string list = ReadFile(kTarget);
        EXPECT_TRUE(list == kKernel + kRamdisk || list == kRamdisk + kNewKernel)
            << list.size() << " bytes: " << list;
        // A step that was killed may leave either list, but one that ran to its end must have put
        // the new one in place.
        if (WIFEXITED(status)) {
            EXPECT_EQ(list, kRamdisk + kNewKernel) << "done";
        }
    }
}
