#include "storage_command.h"

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text_line.h"

namespace kest::storage {

CommandOutput::CommandOutput(const std::vector<std::string> &argv)
{
    if (argv.empty()) {
        errno = EINVAL;
        return;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ < 0) {
        int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return;
    }
    if (pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDERR_FILENO);
        }
        dup2(ends[1], STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(ends[1]);
    stream_ = fdopen(ends[0], "r");
    if (stream_ == nullptr) {
        close(ends[0]);
        Close();
    }
}

CommandOutput::~CommandOutput()
{
    Close();
}

bool CommandOutput::NextLine(std::string &line)
{
    line.clear();
    return stream_ != nullptr && ReadTextLine(stream_, line);
}

int CommandOutput::Close()
{
    if (stream_ != nullptr) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return waited < 0 ? -1 : status;
}

int RunCommand(const std::vector<std::string> &argv, const char *output)
{
    if (argv.empty()) {
        return -1;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    if (output == nullptr) {
        return QLIBCProcExecv(args[0], args.data(), 1);
    }
    int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    int status = QLIBCProcExecvOutput(args[0], args.data(), fd);
    close(fd);
    return status;
}

bool RunOrLog(const std::vector<std::string> &argv, const char *format, const char *file, int line,
              const char *output, const char *redirection)
{
    if (RunCommand(argv, output) == 0) {
        return true;
    }
    QLIBCLog(LOG_ERR, format, file, line, CommandText(argv, redirection).c_str());
    QLIBCErrSet(QLIB_ERR_OPERATION, file, line);
    return false;
}

std::string CommandText(const std::vector<std::string> &argv, const char *redirection)
{
    std::string text;
    for (const std::string &arg : argv) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text + redirection;
}

}  // namespace kest::storage
