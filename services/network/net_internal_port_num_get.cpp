/*
 * Gives the number of internal ports from the first source that has one: the kernel's entry, the
 * maxlanport default, then 1.
 */
#include <cstdio>
#include <cstdlib>

#include "kest_net_interface.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTNetInternalPortNumGet(void)
{
    if (FILE *kernel = fopen("/proc/sys/kernel/kest_internal_netif_num", "re")) {
        int ports = 0;
        bool read = fscanf(kernel, "%d", &ports) == 1;
        fclose(kernel);
        // A zero or negative kernel value counts as none and falls through to the defaults file.
        if (read && ports > 0) {
            return ports;
        }
    }
    char value[32];
    if (QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "maxlanport", value, sizeof value, 0) > 0) {
        return atoi(value);
    }
    return 1;
}
