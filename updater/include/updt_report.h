#ifndef KEST_UPDATER_UPDT_REPORT_H
#define KEST_UPDATER_UPDT_REPORT_H

// How a run reports: the progress line other processes show, the history of
// upgrades, and the result code a run ends with.

#include "qlib_defs.h"
#include "shared_names.h"

#define UPDT_HISTORY_LOG "/var/log/kestupdate.log"

enum {
#define X(name, code, key) name = code,
#include "updt_result_codes.h"
#undef X
};

QLIB_BEGIN_DECLS

// Writes "<letter>:<value>:      " over the start of the progress file: a
// percentage while a stage runs, 0 or the negated result code at the end.
// Returns what UPDTWriteLockedLine returns; callers may ignore it.
int UPDTSetProgress(char letter, int value);

// Writes text at offset 0 of path (created when missing, never truncated)
// under an exclusive flock; with retry set, a busy lock is tried 20 more
// times, 337 microseconds apart. 0; -1 when the file cannot be opened, -2
// when the lock is not obtained, -3 when the write fails.
int UPDTWriteLockedLine(const char *path, const char *text, int retry);

// Empties the history log when it has grown over 10000 bytes.
void UPDTLogRotate(void);

// Appends "<local time>\t<text>" to the history log; a null text does nothing.
void UPDTLogAppend(const char *text);

// The key of a result code, or null for a code that is never produced.
const char *UPDTResultKey(int code);

QLIB_END_DECLS

#endif
