/*
 * Runs a program with standard output and standard error both sent to fdOutput.
 */
#include "proc_child.h"
#include "qlib_proc.h"

int QLIBCProcExecvOutput(const char *szProg, char *const argv[], int fdOutput)
{
    if (szProg == nullptr || argv == nullptr || fdOutput < 0) {
        return -1;
    }
    return qlib::ExecvWithFile(szProg, argv, fdOutput, false);
}
