/*
 * Runs a program in a child process and lets the caller read its standard output through a pipe.
 * The constructor starts the child, NextLine reads until the end, and Close waits for the child;
 * the destructor calls it too.
 */
#include "storage_command.h"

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
    // Close-on-exec keeps both ends out of the program; the dup2 copy on standard output stays
    // open.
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
    // While this end stayed open, the reader would never see the end of the output.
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
    // A second Close then returns -1 instead of waiting again.
    pid_ = -1;
    return waited < 0 ? -1 : status;
}

}  // namespace kest::storage
