#include "tool_run.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_child.h"

namespace kest::services {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    void Close()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// A caller started without standard descriptors gets its new ones as 0 to
// 2, which the child's /dev/null would replace before they reach the tool:
// every descriptor handed to the child is kept above them.
int AboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool MakePipe(Fd &readEnd, Fd &writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.Reset(AboveStandard(ends[0]));
    writeEnd.Reset(AboveStandard(ends[1]));
    return readEnd.Get() >= 0 && writeEnd.Get() >= 0;
}

// The payload goes into the pipe before the child exists: it fits the pipe's
// buffer, so the write never waits and a child that does not read it cannot
// make the caller block or receive SIGPIPE.
bool FillInput(const std::string &input, Fd &readEnd)
{
    Fd writeEnd;
    if (!MakePipe(readEnd, writeEnd)) {
        return false;
    }
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(writeEnd.Get(), input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int OpenOutput(const ToolIo &io)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW |
                (io.out == ToolIo::Out::kAppend ? O_APPEND : O_TRUNC);
    int fd = AboveStandard(open(io.file.c_str(), flags, io.fileMode));
    if (fd >= 0 && fchmod(fd, io.fileMode) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ReadAll(int fd, std::string *text)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        if (text != nullptr) {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
}

}  // namespace

int ToolRun(const std::vector<std::string> &argv, const ToolIo &io, std::string *captured)
{
    if (captured != nullptr) {
        captured->clear();
    }
    bool readOut = io.out == ToolIo::Out::kCapture;
    bool readErr = io.err == ToolIo::Err::kCapture;
    if (argv.empty() || io.input.size() > kMaxToolInput || (readOut && readErr)) {
        return -1;
    }
    Fd input;
    if (!io.input.empty() && !FillInput(io.input, input)) {
        return -1;
    }
    Fd output;
    if (io.out == ToolIo::Out::kFile || io.out == ToolIo::Out::kAppend) {
        output.Reset(OpenOutput(io));
        if (output.Get() < 0) {
            return -1;
        }
    }
    Fd readBack;
    Fd readBackChild;
    if ((readOut || readErr) && !MakePipe(readBack, readBackChild)) {
        return -1;
    }
    // Closed by a successful exec; an exec failure writes its errno into it.
    Fd execFailed;
    Fd execFailedChild;
    if (!MakePipe(execFailed, execFailedChild)) {
        return -1;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);

    kest::core::ChildStatusGuard guard;
    pid_t pid = fork();
    if (pid == 0) {
        kest::core::PrepareChild(false);
        if (input.Get() >= 0) {
            dup2(input.Get(), STDIN_FILENO);
        }
        int out = readOut ? readBackChild.Get() : output.Get();
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
        }
        if (readErr) {
            dup2(readBackChild.Get(), STDERR_FILENO);
        } else if (io.err == ToolIo::Err::kWithOutput) {
            dup2(STDOUT_FILENO, STDERR_FILENO);
        }
        execv(args[0], args.data());
        int error = errno;
        ssize_t ignored = write(execFailedChild.Get(), &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    readBackChild.Close();
    execFailedChild.Close();
    input.Close();
    output.Close();
    if (pid < 0) {
        return -1;
    }
    if (readBack.Get() >= 0) {
        ReadAll(readBack.Get(), captured);
    }
    std::string execError;
    ReadAll(execFailed.Get(), &execError);
    int status = 0;
    if (kest::core::WaitChild(pid, &status) != 0 || !execError.empty() || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string ToolCommandLine(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &arg : argv) {
        line += (line.empty() ? "" : " ") + arg;
    }
    return line;
}

}  // namespace kest::services
