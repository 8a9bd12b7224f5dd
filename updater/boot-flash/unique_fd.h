#ifndef UPDATER_UNIQUE_FD_H
#define UPDATER_UNIQUE_FD_H

#include <unistd.h>

namespace kest::updater {

// A file descriptor, closed on every path.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace kest::updater

#endif
