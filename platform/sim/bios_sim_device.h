#ifndef KEST_PLATFORM_BIOS_SIM_DEVICE_H
#define KEST_PLATFORM_BIOS_SIM_DEVICE_H

// The device calls of the simulated BIOS device, for the entry points of
// plat_bios.h. They count themselves, fail when a knob says so, and return -1
// with errno on failure.

#include <string>

namespace kest::biossim::device {

int Open(const std::string &device);
int Ioctl(const std::string &device, unsigned long request, void *argument);

}  // namespace kest::biossim::device

#endif
