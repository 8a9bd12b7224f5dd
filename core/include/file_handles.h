#ifndef KEST_CORE_FILE_HANDLES_H
#define KEST_CORE_FILE_HANDLES_H

// Owners of open files: a descriptor or a FILE closed when its owner goes.

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace kest::core {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor, no longer owned.
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(FILE *file) const
    {
        if (file != nullptr) {
            fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

}  // namespace kest::core

#endif
