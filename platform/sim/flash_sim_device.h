#ifndef KEST_PLATFORM_FLASH_SIM_DEVICE_H
#define KEST_PLATFORM_FLASH_SIM_DEVICE_H

// The device calls of the simulated flash, for the MTD and flash-buffer entry
// points. Each one locks the flash, takes in outside writes, counts itself
// (and fails when a knob says so), acts, and publishes the device files.
// They return -1 with errno on failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kest::flashsim::device {

int Open(const std::string &device);
ssize_t Read(const std::string &device, uint64_t position, void *buffer, size_t count);
ssize_t Write(const std::string &device, uint64_t position, const void *buffer, size_t count);
int Ioctl(const std::string &device, unsigned long request, void *argument);

// The MTD calls on a descriptor (flash_sim_fds.cpp): each sets
// *simulated and answers where the device file is a regular file (OpenFd) or
// the descriptor one it opened, and otherwise leaves the call to the kernel.
int OpenFd(const char *device, int flags, bool *simulated);
ssize_t ReadFd(int fd, void *buffer, size_t count, bool *simulated);
ssize_t WriteFd(int fd, const void *buffer, size_t count, bool *simulated);
int IoctlFd(int fd, unsigned long request, void *argument, bool *simulated);
// Forgets a descriptor about to be closed.
void CloseFd(int fd);

// The flash-buffer call, when devices in deviceDir are simulated: sets
// *simulated and answers; otherwise leaves the call to the kernel.
int Buffer(const std::string &deviceDir, int allocate, bool *simulated);

}  // namespace kest::flashsim::device

#endif
