/*
 * Runs a program with fdInput as standard input, refusing null or negative arguments before the
 * fork.
 */
#include "proc_child.h"
#include "qlib_proc.h"

int QLIBCProcExecvInput(const char *szProg, char *const argv[], int fdInput)
{
    if (szProg == nullptr || argv == nullptr || fdInput < 0) {
        return -1;
    }
    return qlib::ExecvWithFile(szProg, argv, fdInput, true);
}
