#ifndef KEST_PLATFORM_EBOX_GPIO_SIM_DEVICE_H
#define KEST_PLATFORM_EBOX_GPIO_SIM_DEVICE_H

#include <cstdint>
#include <string>

namespace kest::gpiosim::device {

// One word written to the simulated chip behind a GPIO attribute: 0, or -1
// with errno.
int Write(const std::string &path, uint32_t value);

}  // namespace kest::gpiosim::device

#endif
