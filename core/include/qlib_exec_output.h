#ifndef QLIB_EXEC_OUTPUT_H
#define QLIB_EXEC_OUTPUT_H

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Runs argv[0] with the arguments of the null-ended vector, no shell between,
// its standard output on `outFd` and its standard input on /dev/null; waits.
// The exit status of a normal exit, -1 when it could not be run or was killed.
// For commands whose arguments come from files: nothing in them is parsed.
int UPDTExecOutput(const char *const argv[], int outFd);

QLIB_END_DECLS

#endif
