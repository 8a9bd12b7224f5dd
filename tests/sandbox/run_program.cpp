/*
 * Starts one program by its exact path, waits for it and folds its end into a single number. Its
 * output file is opened before the fork, so a file that cannot be created throws before anything
 * runs.
 */
#include "run_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::sandbox {

namespace {

[[noreturn]] void RunFail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

int RunProgram(const std::vector<std::string> &argv, const std::string &stdoutPath)
{
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    int out = -1;
    if (!stdoutPath.empty() &&
        (out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0) {
        RunFail("create " + stdoutPath);
    }
    pid_t pid = fork();
    if (pid < 0) {
        RunFail("fork");
    }
    if (pid == 0) {
        if (out >= 0) {
            // The copy made by dup2 does not close on exec, while out itself does.
            dup2(out, STDOUT_FILENO);
        }
        execv(args[0], args.data());
        // A failed execv reaches the caller as status 127, not as an exception.
        _exit(127);
    }
    if (out >= 0) {
        close(out);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            RunFail("waitpid");
        }
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

}  // namespace kest::sandbox
