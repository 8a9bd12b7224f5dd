#ifndef KEST_DISKS_SMART_DEVICE_H
#define KEST_DISKS_SMART_DEVICE_H

#include <fcntl.h>
#include <unistd.h>

namespace kest::disks {

// A disk opened for S.M.A.R.T. commands (read-only, without waiting for the
// medium), closed with the object.
class SmartDevice {
public:
    explicit SmartDevice(const char *path) : fd_(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SmartDevice()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SmartDevice(const SmartDevice &) = delete;
    SmartDevice &operator=(const SmartDevice &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace kest::disks

#endif
