#ifndef KEST_CORE_QLIB_LOG_H
#define KEST_CORE_QLIB_LOG_H

#include <syslog.h>

#include "qlib_defs.h"
#include "qlib_err.h"

QLIB_BEGIN_DECLS

// Every log line of the system goes through here to syslog (the program's
// name as identity, the user facility).
void QLIBCLog(int priority, const char *format, ...) QLIB_PRINTF(2, 3);

QLIB_END_DECLS

// The line's format names its own prefix: "%s:%d ..." takes the source file
// and line, "%s(%d): ..." the function and line. The macros supply them, so
// the format reads exactly as the line appears in the log.
#define QLIB_LOG(priority, format, ...) \
    QLIBCLog((priority), format, QLIB_SOURCE_FILE, __LINE__, ##__VA_ARGS__)
#define QLIB_LOG_FUNC(priority, format, ...) \
    QLIBCLog((priority), format, __func__, __LINE__, ##__VA_ARGS__)

// The error state as callers append it to a failure line: "[0x%04X %s:%d]".
#define QLIB_ERR_FMT "[0x%04X %s:%d]"
#define QLIB_ERR_ARGS \
    QLIBCErrGet(), (QLIBCErrGetFile() ? QLIBCErrGetFile() : "(null)"), QLIBCErrGetLine()

#endif
