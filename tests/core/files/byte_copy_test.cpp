// Copying bytes between descriptors: the same copy whether the kernel copies
// them or reads and writes do, and every way a copy ends.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "byte_copy.h"
#include "file_io.h"
#include "support/harness/scratch_dir.h"
#include "support/harness/syscall_filter.h"
#include "unique_fd.h"

namespace {

using kest::base::UniqueFd;
using kest::core::ByteCopy;
using kest::core::ByteCopyEnd;
using kest::core::CopyBytes;

// Makes each letter depend on its position, so that bytes copied twice or from a wrong offset
// show. Without i / 251 the text would repeat every 26 bytes; with it, it repeats every 251 x 13 =
// 3263 bytes, and neither step size used here, 4096 or 65536, is a multiple of that. Byte 251 is
// (1757 + 1) % 26 = 16, a 'q'.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return text;
}

// The mode 0600 would matter only with O_CREAT, which no caller here passes, so the file has to
// exist already.
UniqueFd Open(const std::string &path, int flags)
{
    return UniqueFd(open(path.c_str(), flags | O_CLOEXEC, 0600));
}

// Copies of whole files and of their first bytes, from past their start and
// onto a file that holds bytes already, in steps smaller and larger than
// the file, with every step told.
void CheckCopies()
{
    kest::test::ScratchDir dir;
    const size_t kStep = 64 * 1024;
    const struct {
        const char *name;
        size_t size;
        uint64_t length;     // ByteCopy::kToEnd: to the end
        off_t skip;          // read from here on
        const char *before;  // the destination's bytes before the copy
        // kSourceEnded is for a known length that the source cannot fill, such as 196608 bytes
        // asked of 131079. With kToEnd the end of the source is the goal, so even an empty file
        // ends with kDone.
        ByteCopyEnd end;
        uint64_t copied;
    } cases[] = {
        {"an empty file", 0, ByteCopy::kToEnd, 0, "", ByteCopyEnd::kDone, 0},
        {"one byte", 1, ByteCopy::kToEnd, 0, "", ByteCopyEnd::kDone, 1},
        {"one step and a byte", kStep + 1, ByteCopy::kToEnd, 0, "", ByteCopyEnd::kDone, kStep + 1},
        {"many steps", 5 * kStep + 3, ByteCopy::kToEnd, 0, "", ByteCopyEnd::kDone, 5 * kStep + 3},
        {"from past the start", 3 * kStep, ByteCopy::kToEnd, 100, "", ByteCopyEnd::kDone,
         3 * kStep - 100},
        {"after what the destination holds", 1000, ByteCopy::kToEnd, 0, "head", ByteCopyEnd::kDone,
         1000},
        {"the first bytes only", 3 * kStep, kStep + 5, 0, "", ByteCopyEnd::kDone, kStep + 5},
        {"all of a known length", 2 * kStep, 2 * kStep, 0, "", ByteCopyEnd::kDone, 2 * kStep},
        {"nothing of a known length", 10, 0, 0, "", ByteCopyEnd::kDone, 0},
        {"more than the source holds", 2 * kStep + 7, 3 * kStep, 0, "", ByteCopyEnd::kSourceEnded,
         2 * kStep + 7},
        {"a length from past the end", 10, 5, 20, "", ByteCopyEnd::kSourceEnded, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = Pattern(c.size);
        dir.Write("from", content);
        dir.Write("to", c.before);
        UniqueFd in = Open(dir / "from", O_RDONLY);
        UniqueFd out = Open(dir / "to", O_WRONLY);
        ASSERT_TRUE(in.Valid() && out.Valid());
        // The copy starts at each descriptor's own offset. Seeking to 20 in a file of 10 bytes is
        // allowed and leaves nothing to read.
        ASSERT_EQ(lseek(in.Get(), c.skip, SEEK_SET), c.skip);
        // A file opened with O_WRONLY starts at offset 0, so without this seek the copy would
        // overwrite "head".
        ASSERT_EQ(lseek(out.Get(), 0, SEEK_END), static_cast<off_t>(strlen(c.before)));
        ByteCopy how;
        how.length = c.length;
        how.step = kStep;
        std::vector<uint64_t> told;
        uint64_t sum = 0;
        // Each call gets the bytes of one step and the total so far. The total has to match the
        // sum of the steps at every call, not just at the end.
        how.progress = [&](uint64_t moved, uint64_t copied) {
            sum += moved;
            EXPECT_EQ(copied, sum);
            EXPECT_LE(moved, kStep);
            told.push_back(moved);
        };
        const kest::core::ByteCopyResult result = CopyBytes(in.Get(), out.Get(), how);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.copied, c.copied);
        EXPECT_EQ(sum, c.copied);
        // Caps the start at the file's size, because substr throws for a position past the end: a
        // skip of 20 in 10 bytes becomes 10, and the expected text is empty.
        const size_t from =
            static_cast<size_t>(c.skip) < c.size ? static_cast<size_t>(c.skip) : c.size;
        EXPECT_EQ(dir.Read("to"), c.before + content.substr(from, static_cast<size_t>(c.copied)));
        // Each offset stands past what was copied: a caller goes on from there.
        EXPECT_EQ(lseek(in.Get(), 0, SEEK_CUR), c.skip + static_cast<off_t>(c.copied));
        EXPECT_EQ(lseek(out.Get(), 0, SEEK_CUR), static_cast<off_t>(strlen(c.before) + c.copied));
    }
}

// Descriptors the kernel's copy refuses, and the failures that are the
// read's or the write's own.
void CheckOtherDescriptors()
{
    kest::test::ScratchDir dir;
    const std::string content = Pattern(200 * 1024);
    dir.Write("from", content);

    {
        SCOPED_TRACE("onto a file opened for appending");
        dir.Write("to", "head");
        UniqueFd in = Open(dir / "from", O_RDONLY);
        // copy_file_range fails with EBADF on a descriptor opened with O_APPEND, so these bytes
        // have to go through write. Appending puts them behind "head" without a seek.
        UniqueFd out = Open(dir / "to", O_WRONLY | O_APPEND);
        EXPECT_TRUE(CopyBytes(in.Get(), out.Get()).Done());
        EXPECT_EQ(dir.Read("to"), "head" + content);
    }
    {
        SCOPED_TRACE("a file the kernel shows no size of");
        std::string expected;
        // Files in /proc report a size of 0 while holding text, so a copy that went by the size
        // would end at once with nothing. The check for an empty text keeps the case from passing
        // that way.
        ASSERT_TRUE(kest::core::ReadWholeFile("/proc/version", &expected));
        ASSERT_FALSE(expected.empty());
        dir.Write("to", "");
        UniqueFd in = Open("/proc/version", O_RDONLY);
        UniqueFd out = Open(dir / "to", O_WRONLY);
        const kest::core::ByteCopyResult result = CopyBytes(in.Get(), out.Get());
        EXPECT_TRUE(result.Done());
        EXPECT_EQ(dir.Read("to"), expected);
        EXPECT_EQ(result.copied, expected.size());
    }
    {
        SCOPED_TRACE("into a pipe");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
        // These 14 bytes fit into the pipe's buffer, so the copy can finish before anyone reads.
        dir.Write("small", "through a pipe");
        UniqueFd in = Open(dir / "small", O_RDONLY);
        EXPECT_TRUE(CopyBytes(in.Get(), writeEnd.Get()).Done());
        // With the last write end closed, the read below would return 0 if nothing had arrived,
        // instead of waiting for ever.
        writeEnd.Reset();
        char got[64] = {};
        EXPECT_EQ(read(readEnd.Get(), got, sizeof got), 14);
        EXPECT_STREQ(got, "through a pipe");
    }

    const struct {
        const char *name;
        const char *in;  // a path, opened for reading
        const char *out;
        int outFlags;
        ByteCopyEnd end;
        // Expected both in the result and in errno after the call. A folder can be opened for
        // reading, so EISDIR comes from the read itself, and EBADF comes from writing to a
        // descriptor opened with O_RDONLY.
        int error;
    } failures[] = {
        {"a folder read", ".", "to", O_WRONLY, ByteCopyEnd::kReadFailed, EISDIR},
        {"a file opened for reading only written", "from", "to", O_RDONLY,
         ByteCopyEnd::kWriteFailed, EBADF},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        dir.Write("to", "");
        UniqueFd in = Open(dir / f.in, O_RDONLY);
        UniqueFd out = Open(dir / f.out, f.outFlags);
        ASSERT_TRUE(in.Valid() && out.Valid());
        // Cleared so that a value left by an earlier call cannot match.
        errno = 0;
        const kest::core::ByteCopyResult result = CopyBytes(in.Get(), out.Get());
        EXPECT_EQ(result.end, f.end);
        EXPECT_EQ(result.error, f.error);
        EXPECT_EQ(errno, f.error);
        EXPECT_EQ(result.copied, 0u);
    }
}

// A copy the caller stops: before its first step and half-way.
void CheckStops()
{
    kest::test::ScratchDir dir;
    const std::string content = Pattern(4 * 4096);
    dir.Write("from", content);
    for (int steps : {0, 2}) {
        SCOPED_TRACE(steps);
        dir.Write("to", "");
        UniqueFd in = Open(dir / "from", O_RDONLY);
        UniqueFd out = Open(dir / "to", O_WRONLY);
        ByteCopy how;
        how.step = 4096;
        int asked = 0;
        // Asked before each step. With steps at 2 it answers yes, yes, no, so 8192 of the 16384
        // bytes are copied; with 0 the first answer is no and the destination stays empty.
        how.goOn = [&] { return asked++ < steps; };
        const kest::core::ByteCopyResult result = CopyBytes(in.Get(), out.Get(), how);
        EXPECT_EQ(result.end, ByteCopyEnd::kStopped);
        EXPECT_EQ(result.copied, static_cast<uint64_t>(steps) * 4096);
        EXPECT_EQ(dir.Read("to"), content.substr(0, static_cast<size_t>(steps) * 4096));
    }
}

void CheckAll()
{
    CheckCopies();
    CheckOtherDescriptors();
    CheckStops();
}

TEST(ByteCopy, CopiesEveryKindOfDescriptorAndEndsAsItShould)
{
    CheckAll();
}

TEST(ByteCopy, CopiesTheSameWhereTheKernelHasNoCopyCall)
{
    // Runs the same checks as the test above, now with copy_file_range refused, so a copy has to
    // get by with reads and writes throughout.
    if (!kest::test::WithoutSystemCalls({SYS_copy_file_range})) {
        GTEST_SKIP() << "no system call filter here";
    }
    // A kernel that has the call would answer descriptor -1 with EBADF, so ENOSYS proves that the
    // filter is in force before the checks run.
    ASSERT_EQ(syscall(SYS_copy_file_range, -1, nullptr, -1, nullptr, 1, 0), -1);
    ASSERT_EQ(errno, ENOSYS);
    CheckAll();
}

}  // namespace
