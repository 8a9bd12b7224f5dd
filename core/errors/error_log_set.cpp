#include <cerrno>
#include <string>
#include <unistd.h>

#include "settings-files/file_append.h"
#include "qlib_err.h"

int QLIBCErrorLogSet(const char *path, const char *text)
{
    if (path == nullptr || text == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    bool created;
    int fd = kest::core::OpenForAppend(path, true, created);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // The text is written as it is: it may hold "%" and is never a format.
    bool written = kest::core::AppendWhole(fd, std::string(text) + "\n", path, created);
    close(fd);
    return written ? 0 : -1;
}
