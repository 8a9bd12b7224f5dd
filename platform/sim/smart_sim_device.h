#ifndef KEST_PLATFORM_SMART_SIM_DEVICE_H
#define KEST_PLATFORM_SMART_SIM_DEVICE_H

// The driver side of the simulated drives, for PlatSmartIoctl.

#include <string>

namespace kest::smartsim::device {

// True when the device has a simulated drive.
bool Simulated(const std::string &device);

// One ioctl of plat_smart.h answered by the device's drive: 0, or -1 with
// errno.
int Ioctl(const std::string &device, unsigned long request, void *argument);

}  // namespace kest::smartsim::device

#endif
