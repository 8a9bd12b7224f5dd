#include "qlib_proc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "proc_child.h"
#include "qlib_err.h"

int QLIBCProcExec(const char *szProg, const char *szArg1, const char *szArg2,
                  const char *szArg3, const char *szArg4)
{
    std::vector<char *> argv = {const_cast<char *>(szProg)};
    for (const char *arg : {szArg1, szArg2, szArg3, szArg4}) {
        if (arg == nullptr) {
            break;
        }
        argv.push_back(const_cast<char *>(arg));
    }
    argv.push_back(nullptr);
    return kest::core::ExecAndWait(szProg, argv.data(), -1);
}

int QLIBCProcExecv(const char *szProg, char *const argv[], int wait)
{
    kest::core::ChildStatusGuard guard;
    pid_t pid = fork();
    if (pid == 0) {
        kest::core::PrepareChild(false);
        execv(szProg, argv);
        _exit(255);
    }
    if (pid < 0) {
        return -1;
    }
    if (!wait) {
        return 0;
    }
    int status = 0;
    if (kest::core::WaitChild(pid, &status) != 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int QLIBCProcArgEscape(const char *szText, char *szOut, int cbOut)
{
    if (szText == nullptr || szOut == nullptr || cbOut < 1) {
        return -1;
    }
    int used = 0;
    for (const char *c = szText; *c != '\0'; ++c) {
        std::string piece = kest::core::ShellEscapeChar(*c);
        if (used + static_cast<int>(piece.size()) + 1 > cbOut) {
            szOut[used] = '\0';
            return -1;
        }
        memcpy(szOut + used, piece.data(), piece.size());
        used += static_cast<int>(piece.size());
    }
    szOut[used] = '\0';
    return 0;
}
