#include <cerrno>

#include "qlib_err.h"
#include "qlib_log.h"

namespace {
// Plain globals: the system is single-threaded and a forked child inherits a copy.
int errCode = 0;
const char *errFile = nullptr;
int errLine = 0;
}  // namespace

void QLIBCErrSet(int code, const char *file, int line)
{
    errCode = code;
    errFile = file;
    errLine = line;
}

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
#define X(name, value, meaning) \
    case value:                 \
        return meaning;
#include "qlib_err_codes.h"
#undef X
    }
    return nullptr;
}

int QLIBCErrFromErrno(int errnum, int isDevicePath, int fallback)
{
    switch (errnum) {
    case EACCES:
        return QLIB_ERR_ACCESS_DENIED;
    case ENOENT:
        return isDevicePath ? QLIB_ERR_NO_SUCH_ENTRY : QLIB_ERR_FILE_NOT_FOUND;
    case ENODEV:
        return QLIB_ERR_NO_SUCH_ENTRY;
    case ENOMEM:
        return QLIB_ERR_OUT_OF_MEMORY;
    case EIO:
        return QLIB_ERR_IO;
    case EINTR:
        return QLIB_ERR_INTERRUPTED;
    case ENOSPC:
        return QLIB_ERR_NO_SPACE;
    case EROFS:
        return QLIB_ERR_READ_ONLY;
    case ENAMETOOLONG:
        return QLIB_ERR_PATH_TOO_LONG;
    case EDQUOT:
        return QLIB_ERR_QUOTA_EXCEEDED;
    default:
        return fallback;
    }
}

void QLIBCErrArgument(const char *file, int line, const char *condition, int value)
{
    QLIBCLog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", file, line, condition, value);
    QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, file, line);
}
