#ifndef KEST_CORE_QLIB_ERR_H
#define KEST_CORE_QLIB_ERR_H

#include "qlib_defs.h"

// The process-wide error state: the last failure's code and the source file
// and line of the check that set it. A successful call leaves it alone, so it
// is read only right after a call that reported failure.
enum {
#define X(name, value, meaning) name = value,
#include "qlib_err_codes.h"
#undef X
};

QLIB_BEGIN_DECLS

void QLIBCErrSet(int code, const char *file, int line);
void QLIBCErrSetCode(int code);
int QLIBCErrGet(void);
const char *QLIBCErrGetFile(void);
int QLIBCErrGetLine(void);

// The meaning of a code, or null for a code outside the table.
const char *QLIBCErrMeaning(int code);

// The code for an errno value of the common kinds (EACCES, ENOENT, ENOMEM, EIO,
// EINTR, ENOSPC, EROFS, ENAMETOOLONG, EDQUOT, ENODEV); ENOENT names a missing
// device when isDevicePath is set. Any other errno gives fallback.
int QLIBCErrFromErrno(int errnum, int isDevicePath, int fallback);

// Logs "%s:%d Invaild Argument (%s)=[%d]\n" at priority 3 and sets QLIB_ERR_BAD_PARAMETER at
// file and line.
void QLIBCErrArgument(const char *file, int line, const char *condition, int value);

// Appends the text and a newline to the log file, made when missing: whole,
// or not at all (a failed write takes back what it wrote). 0, or -1 with
// QLIB_ERR_OPEN_FAILED or QLIB_ERR_WRITE_FAILED.
int QLIBCErrorLogSet(const char *path, const char *text);
int QLIBCErrorLogClear(const char *path);

QLIB_END_DECLS

#ifdef __cplusplus
#include <initializer_list>

namespace kest::core {

// The code of QLIBCErrFromErrno (for a path, not a device) where errnum is
// one of the values a call maps, `mapped`; any other gives the call's own
// fallback.
int ErrFromErrno(int errnum, std::initializer_list<int> mapped, int fallback);

}  // namespace kest::core
#endif

// Record a failure at the current source line.
#define QLIB_ERR_SET(code) QLIBCErrSet((code), QLIB_SOURCE_FILE, __LINE__)

// An argument check as the library spells it: the condition's own text is
// logged when it fails. The _TEXT form logs a given text instead.
#define QLIB_ARG_CHECK(cond, value, ret)                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            QLIBCErrArgument(QLIB_SOURCE_FILE, __LINE__, #cond, (int)(value)); \
            return ret;                                                        \
        }                                                                      \
    } while (0)
#define QLIB_ARG_CHECK_TEXT(cond, text, value, ret)                           \
    do {                                                                      \
        if (!(cond)) {                                                        \
            QLIBCErrArgument(QLIB_SOURCE_FILE, __LINE__, text, (int)(value)); \
            return ret;                                                       \
        }                                                                     \
    } while (0)

#endif
