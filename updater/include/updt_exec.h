#ifndef KEST_UPDATER_UPDT_EXEC_H
#define KEST_UPDATER_UPDT_EXEC_H

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Runs a shell line. 0 when it exited normally with status 0;
// -1 (logged with the command and its status) otherwise.
int UPDTExecute(const char *command);

QLIB_END_DECLS

#endif
