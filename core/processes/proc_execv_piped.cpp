#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_proc.h"

namespace {

constexpr int kInputMax = 4096;

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int end : fd) {
            if (end >= 0) {
                close(end);
            }
        }
    }
    void Close(int end)
    {
        if (fd[end] >= 0) {
            close(fd[end]);
            fd[end] = -1;
        }
    }
};

}  // namespace

int QLIBIProcExecvPiped(const char *szProg, char *const argv[], const char *pInput, int cbInput,
                        char *szOut, int cbOut)
{
    if (szProg == nullptr || argv == nullptr || cbInput < 0 || cbInput > kInputMax ||
        (cbInput > 0 && pInput == nullptr) || (cbOut > 0 && szOut == nullptr) || cbOut < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (cbOut > 0) {
        szOut[0] = '\0';
    }
    // The input fits the pipe whole: written before the child exists, it
    // can neither block us nor raise SIGPIPE when the program ignores it.
    Pipe input;
    Pipe output;
    if (pipe2(input.fd, O_CLOEXEC) != 0 || pipe2(output.fd, O_CLOEXEC) != 0 ||
        (cbInput > 0 && write(input.fd[1], pInput, static_cast<size_t>(cbInput)) != cbInput)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    input.Close(1);

    const char *path = getenv("PATH");
    std::string pathEntry = path != nullptr ? std::string("PATH=") + path : std::string();
    char *envp[] = {path != nullptr ? pathEntry.data() : nullptr, nullptr};

    kest::core::ChildStatusGuard guard;
    pid_t pid = fork();
    if (pid == 0) {
        // Kept above the standard descriptors, which are set up afresh.
        int in = fcntl(input.fd[0], F_DUPFD, STDERR_FILENO + 1);
        int out = fcntl(output.fd[1], F_DUPFD, STDERR_FILENO + 1);
        kest::core::PrepareChild(true);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) {
            _exit(255);
        }
        close(in);
        close(out);
        execve(szProg, argv, envp);
        _exit(255);
    }
    input.Close(0);
    output.Close(1);
    if (pid < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    int kept = 0;
    char block[512];
    for (;;) {
        ssize_t got = read(output.fd[0], block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        int room = cbOut > 0 ? cbOut - 1 - kept : 0;
        int take = got < room ? static_cast<int>(got) : room;
        if (take > 0) {
            memcpy(szOut + kept, block, static_cast<size_t>(take));
            kept += take;
            szOut[kept] = '\0';
        }
    }
    // What passed through the buffer may be a secret.
    explicit_bzero(block, sizeof block);
    int status = 0;
    if (kest::core::WaitChild(pid, &status) != 0 || !WIFEXITED(status)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return WEXITSTATUS(status);
}
