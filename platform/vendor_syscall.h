#ifndef KEST_PLATFORM_VENDOR_SYSCALL_H
#define KEST_PLATFORM_VENDOR_SYSCALL_H

// Numbers of the appliance kernel's own system calls.
namespace kest::platform {

constexpr long kSysKestUtime = 402;
constexpr long kSysKestStat = 419;
constexpr long kSysKestFStat = 420;
constexpr long kSysKestLStat = 421;

}  // namespace kest::platform

#endif
