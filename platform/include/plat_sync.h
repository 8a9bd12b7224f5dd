#ifndef KEST_PLATFORM_PLAT_SYNC_H
#define KEST_PLATFORM_PLAT_SYNC_H

// fsync and syncfs of a descriptor. On the appliance they are the kernel's;
// elsewhere a test can make them fail (plat_sync_sim.h).

// 0, or -1 with errno.
int PlatFsync(int fd);
int PlatSyncfs(int fd);

#endif
