/*
 * Checks the updater's reporting in-process: the progress file, the history log and the mapping
 * from result codes to message keys. The tests call the reporting functions directly and then read
 * the files at their fixed paths, so a test plants or removes whatever its starting state depends
 * on. Progress is compared byte for byte, because a new line overwrites the old one without
 * cutting the file to length. The functions' return values matter as much as the file contents: 0
 * is success, and the negative values tell the kinds of failure apart.
 */
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"
#include "support/harness/text_match.h"
#include "updt_report.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// A failed stat gives 0, so a file that has vanished does not compare equal to the inode noted
// while it existed.
ino_t Inode(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

TEST(Progress, LinesOverwriteTheStartOfTheFile)
{
    struct Case {
        const char *what;
        std::vector<std::pair<char, int>> writes;
        // Six spaces pad each line so that a shorter one hides the digits of a longer one.
        // "P:100:" with its padding is 12 bytes and "C:0:" with its own is 10, so the last two
        // bytes of the old line stay, and being spaces they make the expected text end in eight.
        std::string file;
    } cases[] = {
        {"first line", {{'A', 0}}, "A:0:      "},
        {"shorter line after a longer one", {{'P', 100}, {'C', 0}}, "C:0:        "},
        {"a negated result keeps its sign", {{'P', 60}, {'C', -26}}, "C:-26:      "},
    };
    for (const auto &c : cases) {
        // Without a file to begin with, leftover bytes can only come from the case's own writes.
        unlink(UPDT_PROGRESS_FILE);
        for (const auto &[letter, value] : c.writes) {
            EXPECT_EQ(UPDTSetProgress(letter, value), 0) << c.what;
        }
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), c.file) << c.what;
    }
}

TEST(Progress, AnExistingFileKeepsItsInode)
{
    WriteFile(UPDT_PROGRESS_FILE, "R:0:      ");
    ino_t before = Inode(UPDT_PROGRESS_FILE);
    ASSERT_EQ(UPDTSetProgress('A', 10), 0);
    // The same inode means the line was written in place, not to a new file renamed over the old
    // one.
    EXPECT_EQ(Inode(UPDT_PROGRESS_FILE), before);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:10:      ");
}

TEST(Progress, AFileSomeoneElseLeftIsPutAsideAndNeverWritten)
{
    const struct {
        const char *what;
        void (*plant)();
        bool keptAside;  // a user's thing stays aside; a name of root's file just goes
    } cases[] = {
        {"another user's file", [] { ASSERT_EQ(chown(UPDT_PROGRESS_FILE, 65534, 65534), 0); },
         true},
        {"a second name of root's file",
         [] {
             unlink(UPDT_PROGRESS_FILE);
             ASSERT_EQ(link("/tmp/keep", UPDT_PROGRESS_FILE), 0);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The number of entries put aside is checked exactly below, so the one left by the
        // previous case must be gone by now.
        kest::test::ClearName(UPDT_PROGRESS_FILE);
        // In the second case this file and the progress file are one inode, so a write through the
        // progress name would show up here.
        WriteFile("/tmp/keep", "root's own text\n");
        WriteFile(UPDT_PROGRESS_FILE, "root's own text\n");
        c.plant();
        ASSERT_EQ(UPDTSetProgress('A', 10), 0);
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:10:      ");
        EXPECT_TRUE(kest::test::RootsOwnFileAt(UPDT_PROGRESS_FILE));
        EXPECT_EQ(ReadFile("/tmp/keep"), "root's own text\n");
        std::vector<std::string> aside = kest::test::EntriesBeside(UPDT_PROGRESS_FILE);
        // Stops the test on a wrong count, because aside[0] is read next.
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(ReadFile(aside[0]), "root's own text\n");
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR, "shared_install.cpp:%d [" UPDT_PROGRESS_FILE
                         "] is not root's own file (owner 65534, mode 0644): put aside as [" +
                             aside[0] + "]"));
        }
    }
}

TEST(Progress, ABusyLockDropsTheLineAfterTheRetries)
{
    WriteFile(UPDT_PROGRESS_FILE, "A:0:      ");
    // flock locks belong to the open file description, so this descriptor conflicts with the
    // writer's own even within one process. A shared lock is enough to keep an exclusive one out.
    int holder = open(UPDT_PROGRESS_FILE, O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);

    {
        kest::test::TestPauses pauses;
        EXPECT_EQ(UPDTWriteLockedLine(UPDT_PROGRESS_FILE, "P:1:      ", 0), -2);
        EXPECT_EQ(pauses.Count(), 0u) << "without retries";
        auto start = std::chrono::steady_clock::now();
        // The call above added no pauses, so the totals below belong to this call alone: 20 pauses
        // of 337 microseconds, 6740 in all.
        EXPECT_EQ(UPDTSetProgress('P', 2), -2);
        // A blocking lock would hang here for good, since the thread that would wait is the one
        // holding the lock.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << "never blocks";
        EXPECT_EQ(pauses.Count(), 20u);
        EXPECT_EQ(pauses.Microseconds(), 20u * 337) << "twenty pauses of 337 microseconds";
    }
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");

    // Closing the only descriptor releases the lock, and the next write goes through.
    close(holder);
    EXPECT_EQ(UPDTSetProgress('P', 3), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:3:      ");
}

TEST(Progress, ALinkInPlaceOfTheFileIsNotWrittenThrough)
{
    struct Case {
        const char *what;
        // With a dangling link, an open that follows it and may create files would bring the
        // target into being, so the target must still be missing afterwards.
        bool targetExists;
    } cases[] = {{"link to a file", true}, {"link to nothing yet", false}};
    for (const auto &c : cases) {
        unlink(UPDT_PROGRESS_FILE);
        unlink("/tmp/victim");
        if (c.targetExists) {
            WriteFile("/tmp/victim", "keep me");
        }
        // Frees the name under which the previous case's link was put aside.
        unlink((std::string(UPDT_PROGRESS_FILE) + ".untrusted.0").c_str());
        ASSERT_EQ(symlink("/tmp/victim", UPDT_PROGRESS_FILE), 0) << c.what;
        // The link is put aside and the line written to a file of our own.
        EXPECT_EQ(UPDTSetProgress('A', 0), 0) << c.what;
        EXPECT_EQ(Exists("/tmp/victim"), c.targetExists) << c.what;
        if (c.targetExists) {
            EXPECT_EQ(ReadFile("/tmp/victim"), "keep me") << c.what;
        }
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ") << c.what;
    }
    unlink(UPDT_PROGRESS_FILE);
}

TEST(Progress, FailuresAreReported)
{
    EXPECT_EQ(UPDTWriteLockedLine("/no/such/dir/progress", "A:0:      ", 1), -1);
    // /dev/full can be opened and locked, but writing to it fails for lack of space. That
    // separates -3, a failed write, from -1, a file that cannot be opened; -2 is the busy lock.
    EXPECT_EQ(UPDTWriteLockedLine("/dev/full", "A:0:      ", 1), -3) << "the flush fails";
}

TEST(History, AppendsTimeTabAndText)
{
    UPDTLogAppend("Start of the update...");
    // A null text adds no line: the log compared below holds just the other two.
    UPDTLogAppend(nullptr);
    // The "%s" must arrive unchanged, which shows that the text is not used as a format string.
    UPDTLogAppend("Failed to accomplish the update! (errno = 20) 100%s");
    const std::string line = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\t)";
    std::string log = ReadFile(UPDT_HISTORY_LOG);
    // Starts at a value other than the expected 0, so the check below passes only if the match
    // itself set it.
    size_t position = 1;
    ASSERT_TRUE(kest::test::PartMatch(log, line, nullptr, &position));
    EXPECT_EQ(position, 0u);
    // Times differ from run to run, so they are replaced before the whole log is compared. This
    // also requires that the log held nothing before the test.
    EXPECT_EQ(kest::test::ReplaceMatches(log, line, "<t>\t"),
              "<t>\tStart of the update...\n"
              "<t>\tFailed to accomplish the update! (errno = 20) 100%s\n");
}

TEST(History, RotationEmptiesOnlyALogOverTheLimit)
{
    struct Case {
        size_t size;
        // The limit is exclusive: 10000 bytes are kept whole, and one byte more empties the log
        // completely instead of trimming it.
        size_t after;
    } cases[] = {{10000, 10000}, {10001, 0}};
    for (const auto &c : cases) {
        WriteFile(UPDT_HISTORY_LOG, std::string(c.size, 'x'));
        UPDTLogRotate();
        EXPECT_EQ(ReadFile(UPDT_HISTORY_LOG).size(), c.after) << c.size;
    }
    // Rotating a log that does not exist must not create it.
    unlink(UPDT_HISTORY_LOG);
    UPDTLogRotate();
    EXPECT_FALSE(Exists(UPDT_HISTORY_LOG));
}

TEST(ResultCodes, HaveTheirKeys)
{
    // Several codes may share a key, as 1 and 3 do, so a key cannot be turned back into its code.
    struct Case {
        int code;
        const char *key;
    } cases[] = {
        {UPDT_OK, "upgrade_success"},
        {1, "error_dirop"},
        {3, "error_dirop"},
        {5, "error_bootmediaop"},
        {7, "error_read_patch_ver"},
        {15, "error_bkp_bootmedia"},
        {UPDT_ERR_READ_FLASH_DIR, "error_bootmediaop"},
        {UPDT_ERR_PLAN_BOOTMEDIA, "error_bootmediaop"},
        {UPDT_ERR_UPDATE, "error_update_unknown"},
        {21, "error_update_unknown"},
        {23, "error_memory"},
        {26, "error_patch"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(UPDTResultKey(c.code), nullptr) << c.code;
        EXPECT_STREQ(UPDTResultKey(c.code), c.key) << c.code;
    }
    // Codes without a key give null, both in the gaps of the table and beyond its ends, so a
    // caller has to check before using the result.
    for (int never : {-1, 4, 11, 14, 17, 22, 24, 25, 27}) {
        EXPECT_EQ(UPDTResultKey(never), nullptr) << never;
    }
}

}  // namespace
