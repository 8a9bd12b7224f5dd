#ifndef KEST_TESTS_PROC_BIND_H
#define KEST_TESTS_PROC_BIND_H

// Files bound over entries of the sandbox's /proc (which is the kernel's):
// /proc/devices with a block major this kernel lacks, /proc/partitions of the
// fixture's disks. The bind lasts until the sandbox ends; binding again
// replaces the content.

#include <string>

namespace kest::test {

// /proc/<entry> ("devices") shows exactly `content` from now on.
void BindProcFile(const std::string &entry, const std::string &content);

// The kernel's /proc/devices with a block major added ("mdp" at 252).
std::string ProcDevicesWithBlockMajor(unsigned major, const std::string &name);

}  // namespace kest::test

#endif
