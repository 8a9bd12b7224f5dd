/*
 * Issues an fcntl command without an argument, folding the kernel's non-negative results into 0.
 */
#include <fcntl.h>

#include "plat_vendor_file.h"

#if !KEST_APPLIANCE
#include "sim/smb_attr_sim.h"
#endif

int PlatSmbFcntl(int fd, int command)
{
#if KEST_APPLIANCE
    return fcntl(fd, command) < 0 ? -1 : 0;
#else
    return kest::platform::SimulatedSmbFcntl(fd, command);
#endif
}
