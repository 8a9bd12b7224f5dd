#ifndef KEST_PLATFORM_VENDOR_SYSCALL_H
#define KEST_PLATFORM_VENDOR_SYSCALL_H

// Numbers of the appliance kernel's own system calls. Other kernels give
// these numbers to calls of their own, so only an appliance build makes them.
namespace kest::platform {

constexpr long kSysKestUtime = 402;
constexpr long kSysKestSmbHidden = 403;
constexpr long kSysKestShareDir = 413;
constexpr long kSysKestStat = 419;
constexpr long kSysKestFStat = 420;
constexpr long kSysKestLStat = 421;

}  // namespace kest::platform

#endif
