#ifndef KEST_DISKS_EBOX_HANDLE_BIND_H
#define KEST_DISKS_EBOX_HANDLE_BIND_H

#include <string>

#include "kest_ebox.h"

namespace kest::disks::ebox {

// The info file of a host directory (which ends with "/"); empty when the
// directory is too long for a handle's paths.
std::string HostInfoPath(const char *szHostDir);

// Binds a handle to its host: both file paths, the host number and the
// semaphore. A semaphore that cannot be obtained yet is logged and left to
// the first Wait or Signal. False when the paths do not fit.
bool HandleBind(KEST_EBOX_HANDLE *pHandle, const char *szHostDir, unsigned int hostNum);

}  // namespace kest::disks::ebox

#endif
