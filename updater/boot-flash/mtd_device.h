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

// A call on the whole device (MEMERASE, MEMLOCK, MEMUNLOCK), opened
// read-write, over the range its geometry gives. A missing device name, a
// failed open, geometry read or call is logged in the caller's name (the call
// as "Could not <action> MTD device: ...") and sets the error state. 0 or -1.
int WholeDeviceCall(const char *function, const char *device, unsigned long request,
                    const char *action);

}  // namespace kest::updater

#endif
