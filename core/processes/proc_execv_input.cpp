/*
 * Runs a program through ExecAndWait with inputFd as its standard input, after checking the
 * arguments.
 */
#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_proc.h"

int QLIBIProcExecvInput(const char *szProg, char *const argv[], int inputFd)
{
    QLIB_ARG_CHECK(nullptr != szProg, 0, -1);
    QLIB_ARG_CHECK(nullptr != argv, 0, -1);
    QLIB_ARG_CHECK(0 <= inputFd, inputFd, -1);
    return kest::core::ExecAndWait(szProg, argv, inputFd);
}
