#ifndef KEST_DISKS_DISK_PORT_GLOB_H
#define KEST_DISKS_DISK_PORT_GLOB_H

// The block devices of one port type, as /sys/block lists them.

#include <cstdio>
#include <glob.h>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_log.h"

namespace kest::disks {

// Calls take(name) for each /sys/block entry of the port type, in glob
// order, until it returns false. 0 (also when none matches), or -1.
template <typename Take>
int ForEachDiskOfPort(DISK_PORT_TYPE portType, Take take)
{
    char pattern[32];
    switch (portType) {
    case DISK_PORT_TYPE_BOOT:
        snprintf(pattern, sizeof pattern, "/sys/block/%s", "kestboot");
        break;
    case DISK_PORT_TYPE_ISD:
        snprintf(pattern, sizeof pattern, "/sys/block/%s*", "isd");
        break;
    case DISK_PORT_TYPE_INTERNAL:
    case DISK_PORT_TYPE_ESATA:
    case DISK_PORT_TYPE_EUNIT:
    case DISK_PORT_TYPE_USB:
    case DISK_PORT_TYPE_CACHE:
        snprintf(pattern, sizeof pattern, "/sys/block/%s*", "sd");
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d disk port type doesn't exist");
        return -1;
    }
    glob_t found;
    int result = glob(pattern, 0, nullptr, &found);
    if (result == GLOB_NOMATCH) {
        return 0;
    }
    if (result != 0) {
        if (result == GLOB_NOSPACE) {
            QLIB_LOG(LOG_ERR, "%s:%d out of memory to alloc glob function when looking for:%s",
                     pattern);
        } else if (result == GLOB_ABORTED) {
            QLIB_LOG(LOG_ERR, "%s:%d read error :%s", pattern);
        }
        globfree(&found);
        return -1;
    }
    int status = 0;
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        const char *name = LastComponent(found.gl_pathv[i]);
        if (KESTExternalDiskPortCheck(name) == portType && !take(name)) {
            status = -1;
            break;
        }
    }
    globfree(&found);
    return status;
}

}  // namespace kest::disks

#endif
