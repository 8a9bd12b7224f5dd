#include <cstdio>
#include <unistd.h>

#include "qlib_err.h"

int QLIBCErrorLogSet(const char *path, const char *text)
{
    if (path == nullptr || text == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *file = fopen(path, "a+");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // The text is written as it is: it may hold "%" and is never a format.
    bool written = fputs(text, file) >= 0 && fputc('\n', file) != EOF && fflush(file) == 0;
    fsync(fileno(file));
    fclose(file);
    if (!written) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
