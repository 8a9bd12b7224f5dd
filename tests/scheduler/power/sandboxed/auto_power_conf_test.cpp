// /etc/power_sched.conf: both kinds read from their sections and written
// back whole, through a new file renamed over the old one.

#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kestautopower.h"
#include "scheduler/sched_support.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "support/harness/capabilities.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::ReadFile;
using kest::test::WriteFile;
using Entries = std::vector<KEST_POWER_SCHED>;

constexpr const char *kFile = KEST_POWER_SCHED_FILE;
// Each entry is one decimal number packing four bytes, the struct's first field highest. 16910110
// is 1<<24 | 2<<16 | 7<<8 | 30, so it reads as {1, 2, 7, 30}; 8325120 is {0, 127, 8, 0} and
// 21042959 is {1, 65, 23, 15}. The text is also byte for byte what a write gives for these
// entries, so tests compare whole files with it.
const std::string kBoth =
    "[Power On schedule]\n16910110\n8325120\n[Power Off schedule]\n21042959\n";

// What a read of the kind gives: its entries, or the failure's code.
struct Read {
    // The number of entries read, where 0 is a success with nothing in it, or -1 on failure.
    int result = 0;
    Entries entries;
    // QLIB_ERR_NONE unless the read set a code, since ReadKind clears the code first.
    int error = 0;
};

// The buffer has room for KEST_POWER_SCHED_MAX entries whatever max says, so max must not be
// larger. Zero and negative values go through unchanged, to test how the read itself takes them.
Read ReadKind(int kind, int max = KEST_POWER_SCHED_MAX)
{
    // Filled with nines so that an entry counted but never stored shows up in the comparison
    // instead of passing as zeros.
    std::vector<KEST_POWER_SCHED> room(KEST_POWER_SCHED_MAX, KEST_POWER_SCHED{9, 9, 9, 9});
    // The code outlasts a call, so an earlier failure's code would otherwise be taken for this
    // read's.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    Read read;
    read.result = KESTAutoPowerConfGet(kind, max, room.data());
    read.error = QLIBCErrGet();
    if (read.result > 0) {
        read.entries.assign(room.begin(), room.begin() + read.result);
    }
    return read;
}

// The names in /etc beside the schedule file's.
std::vector<std::string> Leftovers()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir("/etc")) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The prefix ends in a dot, so the schedule file itself does not match, only names
            // that add something to its own. A new file has to be in /etc to be found here, and
            // rename needs it on the same file system anyway.
            if (name.rfind("power_sched.conf.", 0) == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

TEST(PowerSchedFile, EachKindIsReadFromItsSectionUpToTheNext)
{
    // A missing file and a missing section differ: without a file both kinds give 0, while a file
    // lacking the kind's header gives -1 for that kind. A header with nothing under it gives 0
    // again.
    const struct {
        const char *what;
        std::string text;  // none: no file
        int on;
        // Numbers are taken as far as their digits go and capped at the largest int: 123abc is {0,
        // 0, 0, 123}, and 99999999999 becomes 0x7FFFFFFF, which is {127, 255, 255, 255}.
        Entries onEntries;
        int off;
        Entries offEntries;
    } cases[] = {
        {"no file", "", 0, {}, 0, {}},
        {"both", kBoth, 2, {{1, 2, 7, 30}, {0, 127, 8, 0}}, 1, {{1, 65, 23, 15}}},
        {"sections the other way round",
         "[Power Off schedule]\n21042959\n[Power On schedule]\n16910110\n",
         1,
         {{1, 2, 7, 30}},
         1,
         {{1, 65, 23, 15}}},
        {"only power-on", "[Power On schedule]\n16910110\n", 1, {{1, 2, 7, 30}}, -1, {}},
        {"only power-off, empty", "[Power Off schedule]\n", -1, {}, 0, {}},
        {"comments, blank and indented lines are passed over; the next bracket ends it",
         "[Power On schedule]\n# 1\n\n 8325120\n;2\n16910110\n[Other]\n8325120\n[Power Off schedule]  \n",
         1,
         {{1, 2, 7, 30}},
         0,
         {}},
        {"a look-alike header is no section", "[Power On schedule] x\n16910110\n", -1, {}, -1, {}},
        {"whole bytes: an hour byte of 40 stays 40",
         "[Power On schedule]\n" + std::to_string(40 << 8 | 0xFF << 16) + "\n",
         1,
         {{0, 255, 40, 0}},
         -1,
         {}},
        {"digits then text, and past the largest integer",
         "[Power Off schedule]\n123abc\n99999999999\n",
         -1,
         {},
         2,
         {{0, 0, 0, 123}, {127, 255, 255, 255}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file of the case before, so that a case with no text really runs without one.
        unlink(kFile);
        if (!c.text.empty()) {
            WriteFile(kFile, c.text);
        }
        Read on = ReadKind(KEST_POWER_SCHED_ON);
        EXPECT_EQ(on.result, c.on);
        EXPECT_EQ(on.entries, c.onEntries);
        Read off = ReadKind(KEST_POWER_SCHED_OFF);
        EXPECT_EQ(off.result, c.off);
        EXPECT_EQ(off.entries, c.offEntries);
        for (const Read &read : {on, off}) {
            // Only a failure has a code to compare; in this table the one cause of failure is a
            // section that is not there.
            if (read.result < 0) {
                EXPECT_EQ(read.error, QLIB_ERR_SECTION_EMPTY);
            }
        }
    }
}

TEST(PowerSchedFile, AReadTakesNoMoreThanAskedAndRefusesBadArguments)
{
    WriteFile(kFile, kBoth);
    Read one = ReadKind(KEST_POWER_SCHED_ON, 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_EQ(one.entries, (Entries{{1, 2, 7, 30}}));
    EXPECT_EQ(ReadKind(KEST_POWER_SCHED_ON, 0).result, 0);
    EXPECT_EQ(ReadKind(3).entries, (Entries{{1, 65, 23, 15}})) << "every kind but 0 is power-off";
    // Called directly because ReadKind always passes a buffer.
    EXPECT_EQ(KESTAutoPowerConfGet(KEST_POWER_SCHED_ON, 1, nullptr), -1);
    Read negative = ReadKind(KEST_POWER_SCHED_ON, -1);
    EXPECT_EQ(negative.result, -1);
    EXPECT_EQ(negative.error, QLIB_ERR_BAD_PARAMETER);

    // A folder in its place opens but cannot be read.
    unlink(kFile);
    kest::sandbox::MakeDirs(kFile);
    Read folder = ReadKind(KEST_POWER_SCHED_ON);
    EXPECT_EQ(folder.result, -1);
    EXPECT_EQ(folder.error, QLIB_ERR_READ_FAILED);
}

TEST(PowerSchedFile, AWriteReplacesOneKindAndKeepsTheOther)
{
    const Entries on = {{1, 2, 7, 30}, {0, 127, 8, 0}};
    const Entries off = {{1, 65, 23, 15}};
    // The result counts the entries of both kinds in the new file, not just those passed in: 2
    // here with no power-off entries yet, then 3 once one is added to the two kept. Both headers
    // are written even for a kind without entries, power-on first.
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, 2, on.data()), 2);
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n16910110\n8325120\n[Power Off schedule]\n");
    struct stat st = {};
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file";
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_OFF, 1, off.data()), 3);
    EXPECT_EQ(ReadFile(kFile), kBoth);

    // The owner and mode stay; writing no entries leaves the header alone.
    ASSERT_EQ(chown(kFile, 12, 34), 0);
    ASSERT_EQ(chmod(kFile, 0600), 0);
    // A null pointer is accepted when the count is 0. The 2 returned is the power-on entries
    // carried over.
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_OFF, 0, nullptr), 2);
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n16910110\n8325120\n[Power Off schedule]\n");
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);

    // A file without the other kind's section has no entries of it.
    WriteFile(kFile, "[Power Off schedule]\n21042959\n");
    // The first power-on entry is deliberately stored as power-off: 16910110 takes the place of
    // 21042959, and the missing power-on section comes back as a bare header.
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_OFF, 1, on.data()), 1);
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n[Power Off schedule]\n16910110\n");
    EXPECT_TRUE(Leftovers().empty());
}

// A link waits at a fixed name in /tmp. Writing through it would change the file it points to, and
// replacing it would change the link, so both are checked afterwards.
TEST(PowerSchedFile, NoFixedNameInTmpIsFollowed)
{
    WriteFile("/etc/shadow-like", "secret\n", 0600);
    ASSERT_EQ(symlink("/etc/shadow-like", "/tmp/power_sched.conf.tmp"), 0);
    const Entries on = {{1, 2, 7, 30}};
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, 1, on.data()), 1);
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n16910110\n[Power Off schedule]\n");
    char target[64] = {};
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(readlink("/tmp/power_sched.conf.tmp", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/etc/shadow-like");
    EXPECT_EQ(ReadFile("/etc/shadow-like"), "secret\n");
}

TEST(PowerSchedFile, AKindOfMoreThanAHundredEntriesIsRefused)
{
    WriteFile(kFile, kBoth);
    const Entries many(KEST_POWER_SCHED_MAX + 1, KEST_POWER_SCHED{1, 1, 1, 1});
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // The limit is per kind and one entry over it refuses the whole call, leaving the file as it
    // was.
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, KEST_POWER_SCHED_MAX + 1, many.data()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, -1, many.data()), -1);
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, 1, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(ReadFile(kFile), kBoth);

    // 100 new power-on entries plus the one power-off entry kept make 101, so the total may pass
    // the limit of a single kind.
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, KEST_POWER_SCHED_MAX, many.data()), 101);
    EXPECT_EQ(ReadKind(KEST_POWER_SCHED_ON).result, KEST_POWER_SCHED_MAX);
}

TEST(PowerSchedFile, AFailedWriteKeepsTheOldFile)
{
    // /etc on a file system that is full once the schedule is in it.
    kest::sandbox::MountTmpfs("/etc", 64 * 1024);
    WriteFile(kFile, kBoth);
    std::string filler(4096, 'x');
    FILE *fill = fopen("/etc/filler", "w");
    ASSERT_NE(fill, nullptr);
    // The flush makes each block reach the file system at once; without it stdio could accept data
    // that does not fit and the loop would see the full disk late.
    while (fwrite(filler.data(), 1, filler.size(), fill) == filler.size() && fflush(fill) == 0) {
    }
    fclose(fill);
    // Each entry is written as 16843009 and a newline, so 50 of them need 450 bytes that the full
    // file system cannot give.
    const Entries on(50, KEST_POWER_SCHED{1, 1, 1, 1});
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_ON, 50, on.data()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "auto_power_conf_set.cpp:%d Write [/etc/power_sched.conf] failed. [0x0B00 backend_kestschedule_files.cpp:%d]"));
    EXPECT_EQ(ReadFile(kFile), kBoth);
    EXPECT_TRUE(Leftovers().empty());
}

// Writing one kind starts by reading the other to carry it over. If a failed read counted as no
// entries, saving power-off would wipe the power-on schedule.
TEST(PowerSchedFile, AnUnreadableOtherKindFailsTheWriteAndKeepsTheFile)
{
    WriteFile(kFile, kBoth, 0);
    // Root normally reads a file whatever its mode, so mode 0 only blocks the read once this
    // capability is gone.
    ASSERT_TRUE(kest::test::DropFileAccessOverride());
    const Entries off = {{0, 1, 2, 3}};
    Read read = ReadKind(KEST_POWER_SCHED_ON);
    EXPECT_EQ(read.result, -1);
    EXPECT_EQ(read.error, QLIB_ERR_OPEN_FAILED);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTAutoPowerConfSet(KEST_POWER_SCHED_OFF, 1, off.data()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "auto_power_conf_set.cpp:%d Read [Power On schedule] of [/etc/power_sched.conf] failed. [0x0900 power_sched_read.cpp:%d]"));
    // The owner may still change the mode without that capability, and the file must be readable
    // again for the comparison.
    EXPECT_EQ(chmod(kFile, 0644), 0);
    EXPECT_EQ(ReadFile(kFile), kBoth);
}

}  // namespace
