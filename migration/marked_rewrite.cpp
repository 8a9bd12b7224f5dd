#include "marked_rewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "step_marks.h"
#include "unique_fd.h"

namespace kest::migration {

namespace {

// The whole of a file's bytes staged under the other name, with the file's
// owner and mode.
bool CopyFile(const std::string &from, const std::string &to)
{
    kest::base::UniqueFd in(kest::core::OpenNoFollow(from.c_str(), O_RDONLY));
    struct stat info;
    if (!in.Valid() || fstat(in.Get(), &info) != 0) {
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    std::string content;
    kest::core::ReplaceOptions options;
    options.like = &info;
    return kest::core::ReadAll(in.Get(), &content) &&
           kest::core::ReplaceFile(to, content, options) == kest::core::ReplaceStep::kDone;
}

}  // namespace

MarkedRewrite::MarkedRewrite(const char *path, const char *markKey)
    : path_(path), staged_(std::string(path) + ".migrating"), mark_(markKey)
{
}

MarkedRewrite::~MarkedRewrite()
{
    if (!marked_) {
        unlink(staged_.c_str());
    }
}

int MarkedRewrite::Begin()
{
    struct stat info;
    if (MarkedDone(mark_)) {
        marked_ = true;
        if (lstat(staged_.c_str(), &info) != 0) {
            return 1;
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        // The move survives a power cut only once its folder is synced.
        if (rename(staged_.c_str(), path_.c_str()) != 0 || !kest::core::SyncFolderOf(path_)) {
            return -1;
        }
        return 1;
    }
    if (unlink(staged_.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    if (!CopyFile(path_, staged_)) {
        return errno == ENOENT ? 1 : -1;
    }
    return 0;
}

int MarkedRewrite::Commit()
{
    if (MarkDone(mark_) < 0) {
        // A mark in place but not durable (its folder could not be synced)
        // keeps the copy staged: the next walk moves it if the mark holds,
        // and drops it if a power cut took the mark back. Moved now, the
        // file could outlive its mark and be rewritten twice.
        marked_ = MarkedDone(mark_);
        return -1;
    }
    marked_ = true;
    if (rename(staged_.c_str(), path_.c_str()) != 0 || !kest::core::SyncFolderOf(path_)) {
        return -1;
    }
    return 0;
}

}  // namespace kest::migration
