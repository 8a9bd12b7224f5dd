#include "command.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace kest::updater {

bool Ending::Succeeded() const
{
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Ending::ExitCode() const
{
    return started && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Ending Run(const std::vector<std::string> &words, int outFd)
{
    Ending ending;
    if (words.empty()) {
        return ending;
    }
    std::vector<char *> argv;
    for (const std::string &word : words) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    // A failed exec is told through this pipe: an exit status could be the
    // program's own.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return ending;
    }
    pid_t pid = QLIBCProcFork();
    if (pid == 0) {
        if (outFd < 0 || dup2(outFd, STDOUT_FILENO) >= 0) {
            execv(argv[0], argv.data());
        }
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    bool execFailed = false;
    if (pid > 0) {
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        execFailed = got > 0;
        pid_t waited;
        while ((waited = waitpid(pid, &ending.status, 0)) < 0 && errno == EINTR) {
        }
        ending.started = waited == pid && !execFailed;
    }
    close(report[0]);
    if (execFailed) {
        QLIB_LOG(LOG_ERR, "%s:%d cannot run %s: %s", argv[0], strerror(error));
    }
    return ending;
}

int Execute(const std::string &text, const std::vector<std::string> &words)
{
    Ending ending = Run(words);
    if (!ending.Succeeded()) {
        QLIBCLog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", QLIB_SOURCE_FILE,
                 __LINE__, "UPDTExecute", __LINE__, text.c_str(), ending.started ? ending.status : -1);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace kest::updater
