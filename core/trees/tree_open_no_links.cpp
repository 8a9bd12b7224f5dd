// A path opened with no link followed anywhere on it: resolved by the kernel
// where it can refuse links itself, else one component at a time.

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// Absolute, and no ".." anywhere on it.
bool DownwardPath(const std::string &path)
{
    if (path.empty() || path[0] != '/') {
        return false;
    }
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(at, end - at, "..") == 0) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Kernels before 5.6, and qemu-user before 9, lack openat2.
std::atomic<bool> noOpenat2{false};

}  // namespace

int OpenNoLinks(const std::string &path, int flags)
{
    if (!DownwardPath(path)) {
        errno = EINVAL;
        return -1;
    }
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        tree::Step(TreeStep::kOpen, path, "");
        open_how how = {};
        how.flags = static_cast<unsigned>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
        // A filter may refuse the call it does not know (EPERM), and the
        // kernel may take a rename during the walk for a reason to retry
        // (EAGAIN): the walk by components answers those.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EAGAIN && errno != E2BIG)) {
            return fd;
        }
        if (errno == ENOSYS) {
            noOpenat2.store(true, std::memory_order_relaxed);
        }
    }
    return tree::OpenNoLinksWalking(path, flags);
}

int tree::OpenNoLinksWalking(const std::string &path, int flags)
{
    if (!DownwardPath(path)) {
        errno = EINVAL;
        return -1;
    }
    base::UniqueFd folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    size_t at = 0;
    while (folder.Valid()) {
        while (at < path.size() && path[at] == '/') {
            ++at;
        }
        size_t end = path.find('/', at);
        const std::string name = path.substr(at, end == std::string::npos ? end : end - at);
        size_t next = end == std::string::npos ? path.size() : end;
        while (next < path.size() && path[next] == '/') {
            ++next;
        }
        bool last = next >= path.size();
        if (name.empty() || name == ".") {
            if (last) {
                return openat(folder.Get(), ".", flags | O_CLOEXEC);
            }
            at = next;
            continue;
        }
        tree::Step(TreeStep::kOpen, walked.empty() ? "/" : walked, name.c_str());
        int fd = last ? openat(folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
                      : openat(folder.Get(), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A link there may have been told as "not a folder".
            struct stat st;
            if ((errno == ENOTDIR || errno == ELOOP) &&
                fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                errno = ELOOP;
            }
            return -1;
        }
        if (last) {
            return fd;
        }
        folder.Reset(fd);
        walked += "/" + name;
        at = next;
    }
    return -1;
}

}  // namespace kest::core
