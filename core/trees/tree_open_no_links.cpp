// A path opened one component at a time, no link followed anywhere on it.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

int OpenNoLinks(const std::string &path, int flags)
{
    if (path.empty() || path[0] != '/') {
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
        if (name == "..") {
            errno = EINVAL;
            return -1;
        }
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
