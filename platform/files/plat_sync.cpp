#include "plat_sync.h"

#include <cerrno>
#include <unistd.h>

#if !KEST_APPLIANCE
#include "sim/sync_sim_device.h"
#endif

namespace {

int Synced(int fd, int (*call)(int))
{
#if !KEST_APPLIANCE
    if (int error = kest::syncsim::MarkedSyncError(fd)) {
        // What was written stays where it is; only the report fails.
        call(fd);
        errno = error;
        return -1;
    }
#endif
    return call(fd);
}

}  // namespace

int PlatFsync(int fd)
{
    return Synced(fd, fsync);
}

int PlatSyncfs(int fd)
{
    return Synced(fd, syncfs);
}
