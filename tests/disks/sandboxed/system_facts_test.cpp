// System facts: the boot module's place, memory figures, mkfs progress.

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_fs.h"
#include "kest_system.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/devices/proc_bind.h"
#include "support/harness/syslog_capture.h"

using kest::test::WriteFile;

namespace {

// Plants known contents in proc and /tmp files, calls the system library, and compares the figures
// it returns. The exception is the first meminfo test, which works on the running kernel's own
// file. The failure tests also look in the captured syslog: SyslogHasPart searches the texts of
// one priority for a substring, so a message can be matched without its varying parts. The files
// sit at fixed system paths and one is given to another owner, so the tests need root and a file
// system of their own.
bool SyslogHasPart(int priority, const std::string &part)
{
    for (const std::string &text : kest::test::SyslogTexts(priority)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(USBBoot, FollowsTheDynamicModuleSwitch)
{
    // Has to run before the loop below sets the switch: the log lines expected next come from a
    // failed open.
    EXPECT_EQ(KESTIsUSBBoot(), 0);
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, "KESTIsUSBBoot("));
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, "): failed to open /proc/sys/kernel/kest_dyn_module"));

    // The answer is 0 or 1, not the figure itself: "2" and "-1" both give 1, while "no" and "00"
    // count as zero.
    const struct {
        const char *value;
        int usb;
    } cases[] = {{"1", 1}, {"0", 0}, {"2", 1}, {"-1", 1}, {"no", 0}, {"00", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        kest::test::SetKernelSwitch("kest_dyn_module", c.value);
        EXPECT_EQ(KESTIsUSBBoot(), c.usb);
    }

    // An empty file opens but yields no line, so this reaches the read failure instead of the open
    // failure above.
    WriteFile("/proc/sys/kernel/kest_dyn_module", "");
    EXPECT_EQ(KESTIsUSBBoot(), 0);
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, " fgets failed for SZF_SYS_HAS_DYN_MODULE"));
}

// Takes the key without its colon and returns the figure beside it, or 0 when no line has that
// name.
unsigned long long MeminfoFigure(const std::string &key)
{
    std::ifstream in("/proc/meminfo");
    for (std::string name; in >> name;) {
        unsigned long long kB = 0;
        in >> kB;
        if (name == key + ":") {
            return kB;
        }
        // Drops the unit and the newline, so the next word read is a name again.
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

TEST(MemInfo, ReadsTheFourFiguresOfThisKernel)
{
    // This kernel lists MemAvailable between MemFree and Buffers.
    KEST_MEM_INFO info = {~0u, ~0u, ~0u, ~0u};
    ASSERT_EQ(KESTSystemMemInfoGet(&info), 0);
    EXPECT_EQ(info.total, MeminfoFigure("MemTotal"));
    // Free, buffers and cached can change between two reads of the file, so they are only held
    // against the total.
    EXPECT_LE(info.free, info.total);
    EXPECT_LE(info.buffers, info.total);
    EXPECT_LE(info.cached, info.total);
}

TEST(MemInfo, TakesFiguresByNameAndKeepsMissingOnes)
{
    // Buffers is left out, the order is unusual, and SwapCached comes before Cached to catch a
    // match on part of a name.
    kest::test::BindProcFile("meminfo",
                             "MemTotal:       8589934592 kB\n"
                             "MemAvailable:    123 kB\n"
                             "SwapCached:      77 kB\n"
                             "MemFree:         4096 kB\n"
                             "Cached:          1024 kB\n");
    KEST_MEM_INFO info = {1, 2, 3, 4};
    ASSERT_EQ(KESTSystemMemInfoGet(&info), 0);
    // 8589934592 is 2^33 and does not fit 32 bits; the figure stops at the maximum where plain
    // truncation would give 0.
    EXPECT_EQ(info.total, 0xFFFFFFFFu);
    EXPECT_EQ(info.free, 4096u);
    // With no Buffers line the caller's 3 stays.
    EXPECT_EQ(info.buffers, 3u);
    EXPECT_EQ(info.cached, 1024u);
    EXPECT_EQ(KESTSystemMemInfoGet(nullptr), -1);
}

TEST(MkfsStatus, ReadsBlocksDoneAndInAll)
{
    WriteFile("/tmp/mkfs.progress.md2", "1234/5678\n");
    // Both figures need more than 32 bits, and the slash in vg1/volume_1 becomes a dot in the file
    // name.
    WriteFile("/tmp/mkfs.progress.vg1.volume_1", "4294967296/8589934592");
    // Root's own file is root's whatever other names it has.
    WriteFile("/tmp/elsewhere", "1/2\n");
    // A hard link raises the file's link count to 2, which must not get it refused.
    ASSERT_EQ(link("/tmp/elsewhere", "/tmp/mkfs.progress.md7"), 0);
    const struct {
        const char *device;
        uint64_t done;
        uint64_t total;
    } cases[] = {
        {"/dev/md2", 1234, 5678},
        {"/dev/vg1/volume_1", 4294967296ull, 8589934592ull},
        {"/dev/md7", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        uint64_t done = 0;
        uint64_t total = 0;
        ASSERT_EQ(KESTFSMkfsStatusGet(c.device, &done, &total), 0);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
    }
}

// Needs a /tmp without the previous test's files: md2 must be missing here, and mkfifo fails if
// md7 exists.
TEST(MkfsStatus, FailsOnAMissingOrUnreadableFile)
{
    WriteFile("/tmp/mkfs.progress.md3", "starting\n");
    WriteFile("/tmp/mkfs.progress.md4", "12\n");
    // A link to itself can never be resolved, so this is an open failure and not a missing file.
    ASSERT_EQ(symlink("/tmp/mkfs.progress.md5", "/tmp/mkfs.progress.md5"), 0);
    // Only root's own file counts: anyone may lay one in /tmp first.
    WriteFile("/tmp/elsewhere", "1/2\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/mkfs.progress.md6"), 0);
    // A blocking open of a FIFO for reading waits for a writer; this case would hang if the call
    // did that.
    ASSERT_EQ(mkfifo("/tmp/mkfs.progress.md7", 0666), 0);
    WriteFile("/tmp/mkfs.progress.md8", "1/2\n");
    ASSERT_EQ(chown("/tmp/mkfs.progress.md8", 65534, 65534), 0);
    WriteFile("/tmp/mkfs.progress.md9", "1/2\n");
    ASSERT_EQ(chmod("/tmp/mkfs.progress.md9", 0666), 0);
    const struct {
        const char *device;
        int code;
    } cases[] = {
        {"/dev/md2", QLIB_ERR_FILE_NOT_FOUND}, {"/dev/md3", QLIB_ERR_OPERATION},
        {"/dev/md4", QLIB_ERR_OPERATION},      {"/dev/md5", QLIB_ERR_OPEN_FAILED},
        {"/dev/md6", QLIB_ERR_OPEN_FAILED},    {"/dev/md7", QLIB_ERR_OPEN_FAILED},
        {"/dev/md8", QLIB_ERR_OPEN_FAILED},    {"/dev/md9", QLIB_ERR_OPEN_FAILED},
        {nullptr, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device ? c.device : "(null)");
        // The 7s show that a failed call leaves both outputs alone, even for md4, where one figure
        // could be read.
        uint64_t done = 7;
        uint64_t total = 7;
        EXPECT_EQ(KESTFSMkfsStatusGet(c.device, &done, &total), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(total, 7u);
    }
    EXPECT_TRUE(SyslogHasPart(
        LOG_ERR, " Failed to sscanf 'starting' from file: /tmp/mkfs.progress.md3 , errno : "));
    // A missing file is logged at debug level only, unlike unreadable contents.
    EXPECT_TRUE(SyslogHasPart(
        LOG_DEBUG, " Failed to open file: /tmp/mkfs.progress.md2 , errno : No such file"));
}

}  // namespace
