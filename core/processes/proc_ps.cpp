#include "qlib_proc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"
#include "text_lines.h"

namespace {

// The pid at the start of a ps line, or -1 for a line that holds none.
int LeadingPid(const char *line)
{
    const char *digits = line + strspn(line, " \t");
    if (*digits < '0' || *digits > '9') {
        return -1;
    }
    long pid = strtol(digits, nullptr, 10);
    return pid <= INT_MAX ? static_cast<int>(pid) : -1;
}

}  // namespace

int QLIBCPs(const char *szName, int *pPids, int iCapacity)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szName, "((void *)0) != szName", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 <= iCapacity && (nullptr != pPids || 0 == iCapacity), "0 <= iCapacity",
                        iCapacity, -1);

    // The system's own pipeline, the name quoted for the shell.
    std::string command = "/bin/ps -Iwww | /bin/grep " + kest::core::ShellEscape(szName);
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    options.out = kest::core::RunOptions::Out::kCapture;
    options.err = kest::core::RunOptions::Err::kWithOutput;
    std::string listing;
    // grep fails when nothing matches: only a shell that never ran is a failure.
    if (!kest::core::RunShellLine(command, options, &listing).started) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // The grep processes see themselves in the list.
    std::string grepSelf = std::string("grep ") + szName;
    std::string grepQuoted = std::string("grep '") + szName + "'";
    int count = 0;
    // Whole lines: a long command line cut in two would count twice.
    for (const std::string &line : kest::core::SplitLines(listing)) {
        if (line.find(grepSelf) != std::string::npos ||
            line.find(grepQuoted) != std::string::npos) {
            continue;
        }
        int pid = LeadingPid(line.c_str());
        if (pid < 0) {
            continue;
        }
        if (count < iCapacity) {
            pPids[count] = pid;
        }
        ++count;
    }
    return count;
}
