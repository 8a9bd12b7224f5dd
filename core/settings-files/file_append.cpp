/*
 * Opens files for appending and adds text to them, undoing an append that fails. Callers hand the
 * `created` they got from OpenForAppend on to AppendWhole, which decides by it between removing
 * the file and cutting it back.
 */
#include "file_append.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "file_trust.h"
#include "qlib_err.h"

namespace kest::core {

int OpenForAppend(const char *path, bool create, bool &created)
{
    created = false;
    if (InSharedFolder(path)) {
        return create ? OpenSharedWrite(path, O_RDWR | O_APPEND, 0644, false, &created)
                      : OpenOwned(path, O_RDWR | O_APPEND);
    }
    for (;;) {
        int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || !create) {
            return fd;
        }
        // O_EXCL makes `created` true only in the call that really made the file. A caller that
        // loses the race gets EEXIST and goes round again to open the other's file.
        fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        // Made by someone else in between: append to theirs.
    }
}

bool AppendWhole(int fd, const std::string &text, const char *path, bool created)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    // The point to cut back to: if 30 of 50 bytes reach a file of 100, it returns to 100.
    const off_t length = st.st_size;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as a failure, or the loop might never end.
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) {
        if (created) {
            unlink(path);
        } else if (ftruncate(fd, length) == 0) {
            fsync(fd);
        }
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    }
    return ok;
}

}  // namespace kest::core
