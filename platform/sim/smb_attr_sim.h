#ifndef KEST_PLATFORM_SMB_ATTR_SIM_H
#define KEST_PLATFORM_SMB_ATTR_SIM_H

// The simulated SMB attributes: the bits as decimal text in a trusted
// attribute of the inode (only root may set one, and tmpfs keeps it).

#include <cstdint>

namespace kest::platform {

constexpr const char *kSmbAttr = "trusted.kest.smb";

// The bits of an open descriptor (path null) or a path; 0 when none were set.
uint32_t SimulatedSmbBits(const char *path, int fd, bool follow);

// The vendor calls of plat_vendor_file.h on those bits.
int SimulatedSmbFcntl(int fd, int command);
int SimulatedSmbHiddenSet(const char *path, int operation);

}  // namespace kest::platform

#endif
