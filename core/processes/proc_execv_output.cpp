/*
 * Runs a program with its output and its errors both sent to fdOutput, and returns the ending's
 * Result, or -1 for bad arguments.
 */
#include "program_run.h"
#include "qlib_proc.h"

int QLIBCProcExecvOutput(const char *szProg, char *const argv[], int fdOutput)
{
    if (szProg == nullptr || argv == nullptr || fdOutput < 0) {
        return -1;
    }
    kest::core::RunOptions options;
    options.program = szProg;
    options.out = kest::core::RunOptions::Out::kFd;
    options.outFd = fdOutput;
    options.err = kest::core::RunOptions::Err::kWithOutput;
    return kest::core::Run(kest::core::ArgvOf(argv), options).Result();
}
