/*
 * Tells whether a process is alive, by name or by pid. QLIBCProcIsAlive relies on the matches
 * QLIBCPs counts, QLIBCProcIsRunning looks at its own ps listing, and QLIBCProcIsAliveByPid asks
 * the kernel. A listing that cannot be made reads as not alive.
 */
#include "qlib_proc.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <string>

#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"

namespace {

constexpr int kAliveCapacity = 256;

}  // namespace

int QLIBCProcIsAlive(const char *szName)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szName, "((void *)0) != szName", 0, 0);
    int pids[kAliveCapacity];
    return QLIBCPs(szName, pids, kAliveCapacity) > 0 ? 1 : 0;
}

int QLIBCProcIsRunning(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    std::string command =
        "/bin/ps -I | /bin/grep " + kest::core::ShellEscape(szName) + " | /bin/grep -v grep";
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    options.out = kest::core::RunOptions::Out::kCapture;
    std::string listing;
    if (!kest::core::RunShellLine(command, options, &listing).started) {
        return 0;
    }
    std::string first = listing.substr(0, listing.find('\n'));
    // grep takes the name as a pattern: "a.c" also lets "abc" through, so the line is searched
    // again for the exact text.
    bool running = !listing.empty() && first.find(szName) != std::string::npos;
    return running ? 1 : 0;
}

int QLIBCProcIsAliveByPid(int pid)
{
    // 0 and negative numbers name process groups, not a process.
    if (pid <= 0) {
        return 0;
    }
    // Signal 0 only checks; EPERM means the process exists but may not be signalled by this one.
    return kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}
