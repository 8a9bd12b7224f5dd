#ifndef KEST_DISKS_SMART_DEVICE_H
#define KEST_DISKS_SMART_DEVICE_H

#include <fcntl.h>
#include <unistd.h>

#include "unique_fd.h"

namespace kest::disks {

// A disk opened for S.M.A.R.T. commands (read-only, without waiting for the
// medium), closed with the object.
class SmartDevice {
public:
    explicit SmartDevice(const char *path) : fd_(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

    bool IsOpen() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }

private:
    base::UniqueFd fd_;
};

}  // namespace kest::disks

#endif
