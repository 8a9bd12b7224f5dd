#include "file_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "byte_copy.h"
#include "unique_fd.h"

namespace kest::core {

ReplaceStep ReplaceWithCopy(const std::string &to, const std::string &from,
                            const ReplaceOptions *options)
{
    // Non-blocking until it is known to be a plain file: a FIFO there would
    // hold the copy forever.
    base::UniqueFd in(open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat source;
    if (!in.Valid() || fstat(in.Get(), &source) != 0) {
        return ReplaceStep::kOpen;
    }
    if (!S_ISREG(source.st_mode)) {
        errno = EINVAL;
        return ReplaceStep::kOpen;
    }
    ReplaceOptions chosen;
    struct stat existing;
    if (options != nullptr) {
        chosen = *options;
    } else if (stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        chosen.like = &existing;
    } else {
        chosen.mode = source.st_mode & 0777;
    }
    Replacement replacement;
    if (!replacement.Begin(to, chosen)) {
        return ReplaceStep::kOpen;
    }
    // Read to its end, not to a short read: a failure half-way is no copy.
    if (!CopyBytes(in.Get(), replacement.Fd()).Done()) {
        // Abandon keeps errno of the failed read or write.
        replacement.Abandon();
        return ReplaceStep::kWrite;
    }
    return replacement.Commit();
}

}  // namespace kest::core
