#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_child.h"
#include "qlib_proc.h"

int QLIBCProcExecvOutput(const char *szProg, char *const argv[], int fdOutput)
{
    if (szProg == nullptr || argv == nullptr || fdOutput < 0) {
        return -1;
    }
    kest::core::ChildStatusGuard guard;
    pid_t pid = fork();
    if (pid == 0) {
        // Kept above the standard descriptors, which are set up afresh.
        int output = fcntl(fdOutput, F_DUPFD, STDERR_FILENO + 1);
        kest::core::PrepareChild(false);
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0) {
            _exit(255);
        }
        close(output);
        execv(szProg, argv);
        _exit(255);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    if (kest::core::WaitChild(pid, &status) != 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
