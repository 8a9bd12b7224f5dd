#ifndef KEST_UPDATER_MTD_DEVICE_H
#define KEST_UPDATER_MTD_DEVICE_H

#include "errno_keeper.h"
#include "plat_mtd.h"

namespace kest::updater {

// An MTD device opened for one call; closed on every path.
class MtdDevice {
public:
    MtdDevice(const char *device, int flags) : fd_(PlatMtdOpen(device, flags)) {}
    ~MtdDevice()
    {
        if (fd_ >= 0) {
            base::ErrnoKeeper keep;
            PlatMtdClose(fd_);
        }
    }
    MtdDevice(const MtdDevice &) = delete;
    MtdDevice &operator=(const MtdDevice &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Whether the device opened; a failure is logged with the caller's name and
// sets the error state.
bool CheckOpened(const char *function, const char *device, const MtdDevice &mtd);

// The same, then the device's geometry, for the calls that act on the whole
// device (opened read-write).
bool OpenWholeDevice(const char *function, const char *device, MtdDevice &mtd, mtd_info_user &info);

}  // namespace kest::updater

#endif
