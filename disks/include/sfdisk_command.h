#ifndef KEST_DISKS_SFDISK_LINE_H
#define KEST_DISKS_SFDISK_LINE_H

// The partitioning tool's command lines. Each is built, and logged, as the
// shell line it stands for ("/sbin/sfdisk -M1 /dev/sdb > /dev/null 2>&1") but
// run without a shell, so nothing in it can change what runs or where its
// output goes.

#include <string>

#include "qlib_defs.h"

namespace kest::disks {

// The line of a printf format.
std::string SfdiskLine(const char *format, ...) QLIB_PRINTF(1, 2);

// Runs a line: the words before its redirection are the program and its
// arguments; output and errors go where the redirection sends them, a file
// after ">" made afresh and one after ">>" appended to, neither through a
// link. The exit status (0-255), or -1 when it was not run (0x0900 when the
// output could not be opened) or did not exit.
int SfdiskRun(const std::string &line);

// Runs a line; when it fails, logs "%s:%d Failed to [%s], err=%d" and sets
// 0x2A00 at the caller's file and line. True when it succeeded.
bool SfdiskRunLogged(const std::string &line, const char *file, int lineNo);

// True for a disk the lines may name: "/dev/" and letters. Otherwise logs
// "%s:%d Bad parameters" at the caller's file and line, sets 0x0D00 there
// and is false.
bool SfdiskDiskCheck(const char *disk, const char *file, int line);

}  // namespace kest::disks

#endif
