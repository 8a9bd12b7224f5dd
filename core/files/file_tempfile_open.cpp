/*
 * Creates a new, uniquely named file and returns it as a write stream.
 */
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_file.h"

FILE *QLIBCFileTempfileOpen(char *szTemplate)
{
    if (szTemplate == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // The template is rewritten in place with the chosen name, which the unlink below relies on.
    int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return nullptr;
    }
    FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        unlink(szTemplate);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
    return file;
}
