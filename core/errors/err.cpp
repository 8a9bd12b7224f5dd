/*
 * Keeps the last error as a code with the file and line that set it, and turns errno values into
 * such codes. The setters all end in QLIBCErrSet, which replaces the three together, so the
 * getters describe one and the same error.
 */
#include <cerrno>

#include "qlib_err.h"
#include "qlib_log.h"

namespace {
// Plain globals: the system is single-threaded and a forked child inherits a copy.
int errCode = 0;
// Only the pointer is kept, so the string must stay valid, as a literal does.
const char *errFile = nullptr;
int errLine = 0;
}  // namespace

void QLIBCErrSet(int code, const char *file, int line)
{
    errCode = code;
    errFile = file;
    errLine = line;
}

// Clears the place as well, so that an earlier error's file and line are not taken for this one's.
void QLIBCErrSetCode(int code)
{
    QLIBCErrSet(code, nullptr, 0);
}

int QLIBCErrGet(void)
{
    return errCode;
}

const char *QLIBCErrGetFile(void)
{
    return errFile;
}

int QLIBCErrGetLine(void)
{
    return errLine;
}

const char *QLIBCErrMeaning(int code)
{
    switch (code) {
// Each row of the list becomes a case, so codes must be unique; a code without a row gives null.
#define X(name, value, meaning) \
    case value:                 \
        return meaning;
#include "qlib_err_codes.h"
#undef X
    }
    return nullptr;
}

namespace {

// The codes of the common errno values, one row each.
struct ErrnoCode {
    int errnum;
    int code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {EACCES, QLIB_ERR_ACCESS_DENIED},
    {ENOENT, QLIB_ERR_FILE_NOT_FOUND},
    {ENODEV, QLIB_ERR_NO_SUCH_ENTRY},
    {ENOMEM, QLIB_ERR_OUT_OF_MEMORY},
    {EIO, QLIB_ERR_IO},
    {EINTR, QLIB_ERR_INTERRUPTED},
    {ENOSPC, QLIB_ERR_NO_SPACE},
    {EROFS, QLIB_ERR_READ_ONLY},
    {ENAMETOOLONG, QLIB_ERR_PATH_TOO_LONG},
    {EDQUOT, QLIB_ERR_QUOTA_EXCEEDED},
};

}  // namespace

int QLIBCErrFromErrno(int errnum, int isDevicePath, int fallback)
{
    // Tested before the table, whose ENOENT row would give the file code.
    if (errnum == ENOENT && isDevicePath) {
        return QLIB_ERR_NO_SUCH_ENTRY;
    }
    for (const ErrnoCode &row : kErrnoCodes) {
        if (row.errnum == errnum) {
            return row.code;
        }
    }
    return fallback;
}

namespace kest::core {

// Uses the table only for the errno values the caller lists: EACCES with {EIO, EINTR} gives the
// fallback despite its row.
int ErrFromErrno(int errnum, std::initializer_list<int> mapped, int fallback)
{
    for (int known : mapped) {
        if (known == errnum) {
            return QLIBCErrFromErrno(errnum, 0, fallback);
        }
    }
    return fallback;
}

}  // namespace kest::core

void QLIBCErrArgument(const char *file, int line, const char *condition, int value)
{
    QLIBCLog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", file, line, condition, value);
    QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, file, line);
}
