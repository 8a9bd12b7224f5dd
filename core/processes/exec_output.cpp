/*
 * Runs a program with empty standard input and its output sent to outFd, then returns its exit
 * code.
 */
#include <fcntl.h>

#include "file_handles.h"
#include "program_run.h"
#include "qlib_exec_output.h"

int UPDTExecOutput(const char *const argv[], int outFd)
{
    if (argv == nullptr || argv[0] == nullptr || outFd < 0) {
        return -1;
    }
    kest::core::UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null.Valid()) {
        return -1;
    }
    // Its errors still reach the caller's standard error.
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    options.inputFd = null.Get();
    options.out = kest::core::RunOptions::Out::kFd;
    options.outFd = outFd;
    kest::core::RunEnding ending = kest::core::Run(kest::core::ArgvOf(argv), options);
    // 127 is what a shell reports for a command it cannot find; -1 above means nothing was run.
    return ending.execFailed ? 127 : ending.ExitCode();
}
