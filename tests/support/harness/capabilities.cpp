/*
 * Removes capabilities from the calling thread, either from its effective set by reading, masking
 * and writing back its sets, or from the bounding set that limits the programs it executes.
 */
#include "support/harness/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kest::test {

bool DropEffectiveCapabilities(std::initializer_list<int> capabilities)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 splits each set into two 32-bit words: capability 34 is bit 2 of data[1].
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (int capability : capabilities) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

bool DropFileAccessOverride()
{
    return DropEffectiveCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
}

bool DropFileAccessOverrideForPrograms()
{
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

}  // namespace kest::test
