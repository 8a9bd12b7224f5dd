// Running a tool the way the domain and service code does (an argument
// vector, the tool's exit status or -1): what reaches its standard input,
// where its output and errors go, and what its end gives.

#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "program_run.h"
#include "support/harness/scratch_dir.h"

namespace {

using ToolIo = kest::core::RunOptions;

// Reduces a run to one number, so that a normal exit and every kind of failure can be compared in
// the same way; the output comes back through the optional string.
int ToolRun(const std::vector<std::string> &argv, const ToolIo &io, std::string *captured = nullptr)
{
    return kest::core::Run(argv, io, captured).ExitCode();
}

TEST(ToolRun, TheInputReachesStandardInputOnly)
{
    ToolIo io;
    io.out = ToolIo::Out::kCapture;
    io.input = "s3cret word\n";
    std::string output;
    // The shell prints the line it read and its argument count. The 0 shows that the word did not
    // also arrive as an argument, and read has stripped the newline.
    EXPECT_EQ(ToolRun({"/bin/sh", "-c", "read p; echo \"[$p] $#\""}, io, &output), 0);
    EXPECT_EQ(output, "[s3cret word] 0\n");
    // A tool that never reads it neither blocks nor breaks the caller.
    io.input = std::string(kest::core::kMaxRunInput, 'x');
    // The input is exactly kMaxRunInput bytes here and the shell exits without reading it. Getting
    // status 4 back shows that the unread input neither hung the caller nor turned the result into
    // a failure.
    EXPECT_EQ(ToolRun({"/bin/sh", "-c", "exit 4"}, io, &output), 4);
    // One byte over the limit is enough for the run to be refused with -1, even for a tool that
    // would have ended with 0.
    io.input += "x";
    EXPECT_EQ(ToolRun({"/bin/true"}, io), -1) << "more than fits the pipe";
    // Without input the tool reads the end at once.
    io.input.clear();
    // cat returns only at the end of its input, so an input left open would hang here instead of
    // reaching the echo.
    EXPECT_EQ(ToolRun({"/bin/sh", "-c", "cat; echo end"}, io, &output), 0);
    EXPECT_EQ(output, "end\n");
}

// A caller started without standard descriptors (as daemons may be) gets
// its pipes as descriptors 0 to 2: the tool must still see the input and
// its output, not /dev/null over them.
TEST(ToolRun, ACallerWithoutStandardDescriptorsStillTalksToTheTool)
{
    kest::test::ScratchDir dir;
    const std::string file = dir / "seen";
    // The descriptors are closed in a child process, so the test runner keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
        // The kernel hands out the lowest free descriptor, so with 0 to 2 closed the next pipes
        // opened land on those numbers.
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        ToolIo io;
        io.out = ToolIo::Out::kCapture;
        io.input = "word\n";
        std::string output;
        int status = ToolRun({"/bin/cat"}, io, &output);
        // The child has no output left to report on, so it leaves its result in a file. The file
        // is opened only after the run, because opened earlier it would itself take one of the low
        // descriptors.
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string seen = std::to_string(status) + ":" + output;
        ssize_t ignored = write(fd, seen.data(), seen.size());
        (void)ignored;
        // Leaves at once, without running the exit handlers or flushing the buffers inherited from
        // the test runner, and without going on into the parent's checks below.
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    // The result file is complete only once the child has ended, so the wait comes before the
    // read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(dir.Read("seen"), "0:word\n");
}

TEST(ToolRun, OutputAndErrorsGoWhereAsked)
{
    kest::test::ScratchDir dir;
    const std::string file = dir / "out";
    // Each stream gets its own word, so a line sent to the wrong place shows up in the comparison.
    const std::vector<std::string> both = {"/bin/sh", "-c", "echo out; echo err >&2"};
    const struct {
        ToolIo::Out out;
        ToolIo::Err err;
        const char *captured;
        const char *file;
    } cases[] = {
        {ToolIo::Out::kCapture, ToolIo::Err::kNull, "out\n", nullptr},
        {ToolIo::Out::kNull, ToolIo::Err::kCapture, "err\n", nullptr},
        {ToolIo::Out::kCapture, ToolIo::Err::kWithOutput, "out\nerr\n", nullptr},
        {ToolIo::Out::kFile, ToolIo::Err::kNull, "", "out\n"},
        {ToolIo::Out::kFile, ToolIo::Err::kWithOutput, "", "out\nerr\n"},
        {ToolIo::Out::kAppend, ToolIo::Err::kNull, "", "before\nout\n"},
    };
    for (const auto &c : cases) {
        // The trace number holds both choices: the output kind in the tens and the error kind in
        // the units.
        SCOPED_TRACE(static_cast<int>(c.out) * 10 + static_cast<int>(c.err));
        dir.Write("out", "before\n");
        ToolIo io;
        io.out = c.out;
        io.err = c.err;
        // The file is named in every row, also where output is captured or dropped. Those rows
        // expect "before\n" to stay, so the name alone must not cause a write.
        io.outFile = file;
        // The old text must be gone after each run, also in the file rows, where nothing is
        // captured and an empty string is expected.
        std::string captured = "stale";
        EXPECT_EQ(ToolRun(both, io, &captured), 0);
        EXPECT_EQ(captured, c.captured);
        EXPECT_EQ(dir.Read("out"), c.file != nullptr ? c.file : "before\n");
    }
    ToolIo both_;
    both_.out = ToolIo::Out::kCapture;
    both_.err = ToolIo::Err::kCapture;
    // There is only one string to fill, so capturing both streams separately is refused. Getting
    // both takes kWithOutput for the errors, as in the third row.
    EXPECT_EQ(ToolRun(both, both_), -1) << "one text is read back";
}

TEST(ToolRun, AnOutputFileGetsItsModeAndNoLinkIsFollowed)
{
    kest::test::ScratchDir dir;
    dir.Write("log", "old\n");
    // The log exists with a wider mode before the run, so the 0600 found afterwards shows that the
    // mode is applied to an existing file too, not just to a new one.
    chmod((dir / "log").c_str(), 0644);
    ToolIo io;
    io.out = ToolIo::Out::kAppend;
    io.outFile = dir / "log";
    io.outFileMode = 0600;
    ASSERT_EQ(ToolRun({"/bin/echo", "new"}, io), 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Read("log"), "old\nnew\n");

    dir.Write("target", "kept\n");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    io.out = ToolIo::Out::kFile;
    io.outFile = dir / "link";
    // The run fails instead of writing through the link, and the target keeps its text, so it was
    // not truncated either.
    EXPECT_EQ(ToolRun({"/bin/echo", "new"}, io), -1);
    EXPECT_EQ(dir.Read("target"), "kept\n");
    io.outFile = dir / "no/such/folder";
    EXPECT_EQ(ToolRun({"/bin/echo", "new"}, io), -1);
}

// A shell that exits with 127 gives 127, while a tool that cannot be started gives -1, so callers
// can tell the two apart. Death by a signal and an empty argument vector give -1 as well.
TEST(ToolRun, TheEndOfTheToolIsItsStatus)
{
    const struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "exit 127"}, 127},
        {{"/bin/sh", "-c", "kill -TERM $$"}, -1},
        {{"/no/such/tool"}, -1},
        {{}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(kest::core::CommandText(c.argv));
        EXPECT_EQ(ToolRun(c.argv, ToolIo()), c.status);
    }
}

}  // namespace
