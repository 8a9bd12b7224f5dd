/*
 * Replaces a file's content in one step: the new text goes to a temporary file, which is synced
 * and then renamed over the target. Until the rename the old file stays whole, and a failure
 * returns the step it happened in, with errno set.
 */
#include "space_file_replace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kest::storage {

namespace {

bool WriteAll(int fd, const std::string &content)
{
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write that moves nothing sets no errno, so one is given for the caller.
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes the temporary, keeping the errno of the failure.
void Discard(const std::string &tmpPath)
{
    int error = errno;
    unlink(tmpPath.c_str());
    errno = error;
}

}  // namespace

ReplaceStep ReplaceFile(const std::string &path, const std::string &tmpPath,
                        const std::string &content)
{
    // What stands at the temporary's name (a leftover, a planted link) goes.
    if (unlink(tmpPath.c_str()) != 0 && errno != ENOENT) {
        return ReplaceStep::kOpen;
    }
    // O_EXCL makes the open fail if the name was taken again after the unlink.
    int fd = open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return ReplaceStep::kOpen;
    }
    // The mode is the file's, whatever the process's umask.
    bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    int error = errno;
    // A close error counts only when all went well before; otherwise the first failure's errno is
    // kept.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    if (!written) {
        Discard(tmpPath);
        return ReplaceStep::kWrite;
    }
    // Comes after the fsync, so the final name does not point at content still unwritten. Both
    // paths must be on one filesystem.
    if (rename(tmpPath.c_str(), path.c_str()) != 0) {
        Discard(tmpPath);
        return ReplaceStep::kRename;
    }
    return ReplaceStep::kDone;
}

bool FolderSafeOrMissing(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT;
    }
    // lstat does not follow links, so a link to a folder is refused. Root's folder with mode 0755
    // passes, 0775 does not.
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

}  // namespace kest::storage
