/*
 * Carries one file rewrite from opening to rename. Begin opens the old content and a replacement
 * modelled on it, the caller copies from one to the other, and Commit puts the result in place.
 * The destructor drops whatever is still open, so a caller may simply return midway.
 */
#include "file_rewrite.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "file_lines.h"
#include "file_trust.h"
#include "qlib_err.h"

namespace kest::core {

FileRewrite::~FileRewrite()
{
    Abandon();
}

int FileRewrite::Begin(const char *path, Missing missing)
{
    // In a folder others can write, only our own file is the old content:
    // anything else counts as missing and is put aside when the new one
    // takes the name.
    const bool shared = InSharedFolder(path);
    if (shared) {
        int fd = OpenSharedRead(path);
        in_ = fd >= 0 ? fdopen(fd, "r") : nullptr;
        if (in_ == nullptr) {
            if (fd >= 0) {
                close(fd);
            } else if (errno == EPERM || errno == ELOOP) {
                errno = ENOENT;
            }
        }
    } else {
        in_ = fopen(path, "re");
    }
    // Only ENOENT lets a null in_ pass, and only when the caller allows creation; that is why a
    // refused file had its errno changed above.
    if (in_ == nullptr && !(errno == ENOENT && missing != Missing::kFail)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    ReplaceOptions options;
    struct stat st = {};
    if (in_ != nullptr) {
        if (fstat(fileno(in_), &st) != 0) {
            QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
            Abandon();
            return -1;
        }
        // Opening a directory for reading can succeed, so it is refused here.
        if (S_ISDIR(st.st_mode)) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            Abandon();
            return -1;
        }
        options.like = &st;
    } else if (missing == Missing::kCreateRealIds) {
        st.st_uid = getuid();
        st.st_gid = getgid();
        st.st_mode = 0644;
        options.like = &st;
    } else if (shared) {
        options.mode = 0644;  // never one that lets others write it
    } else {
        // umask can only be read by setting it, hence the second call to put it back; a mask of
        // 022 gives mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        options.mode = 0666 & ~mask;
    }
    if (!replacement_.Begin(path, options) || replacement_.Out() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        Abandon();
        return -1;
    }
    return 0;
}

int FileRewrite::Commit(int readErrorCode)
{
    // This has to come before the replacement is committed: a partial read would otherwise leave a
    // shortened file under the name.
    if (in_ != nullptr && StoppedShort(in_)) {
        QLIB_ERR_SET(readErrorCode);
        Abandon();
        return -1;
    }
    ReplaceStep step = replacement_.Commit();
    if (step != ReplaceStep::kDone) {
        QLIB_ERR_SET(step == ReplaceStep::kRename ? QLIB_ERR_RENAME_FAILED : QLIB_ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
    Abandon();
    return 0;
}

void FileRewrite::Abandon()
{
    // The null check and reset let Abandon run again, as it does in the destructor after a Commit.
    if (in_ != nullptr) {
        fclose(in_);
        in_ = nullptr;
    }
    replacement_.Abandon();
}

}  // namespace kest::core
