#ifndef KEST_DISKS_SFDISK_LINE_H
#define KEST_DISKS_SFDISK_LINE_H

// For callers that still print the tool's shell line
// ("/sbin/sfdisk -M1 /dev/sdb > /dev/null 2>&1"): the line is cut back into
// its words and its redirection and run as a command, never by a shell.
// New callers build an SfdiskCommand.

#include <string>

#include "qlib_defs.h"
#include "sfdisk_command.h"

namespace kest::disks {

// The line of a printf format.
std::string SfdiskLine(const char *format, ...) QLIB_PRINTF(1, 2);

// The words before the line's ">" and the file after it (">>" appends). A
// line without a redirection is no command (-1). Otherwise as for a command.
int SfdiskRun(const std::string &line);

// Runs it; when it fails, logs "%s:%d Failed to [%s], err=%d" with the line
// and sets QLIB_ERR_OPERATION_FAILED at the caller's file and line. True when it succeeded.
bool SfdiskRunLogged(const std::string &line, const char *file, int lineNo);

}  // namespace kest::disks

#endif
