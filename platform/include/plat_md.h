#ifndef KEST_PLATFORM_PLAT_MD_H
#define KEST_PLATFORM_PLAT_MD_H

// The md driver's calls on an open md device: the array information
// (GET_ARRAY_INFO), the size, the appliance kernel's two vendor calls (sync
// status and raid10 status) and the device numbers.
//
// A real md node (block major 9, or the "mdp" major of /proc/devices) gets the
// kernel's calls; the vendor calls are made only in an appliance build
// (KEST_APPLIANCE), elsewhere their answers come from the array's sysfs
// "sync_completed" and "degraded". Any other /dev/mdN (a regular file, or a
// loop node holding a file system) is a simulated array, answered from
// /dev/.mdsim (plat_md_sim.h). 0, or -1 with errno (ENODEV: no such array
// running).

#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <sys/ioctl.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The vendor sync-status call's record: three u64.
typedef struct {
    uint64_t running;  // 0 when no resync or recovery runs
    uint64_t done;     // sectors
    uint64_t total;
} PLAT_MD_SYNC_STATUS;

#define PLAT_MD_IOCTL_SYNC_STATUS 0x80180960u    // _IOR(9, 0x60, PLAT_MD_SYNC_STATUS)
#define PLAT_MD_IOCTL_RAID10_STATUS 0x80040961u  // _IOR(9, 0x61, int)

int PlatMdArrayInfoGet(int fd, mdu_array_info_t *pInfo);
// BLKGETSIZE64 (0x80041272 on the 32-bit target), or a regular file's size.
int PlatMdSizeGet(int fd, uint64_t *pBytes);
int PlatMdSyncStatusGet(int fd, PLAT_MD_SYNC_STATUS *pStatus);
// The kernel's raid10 status: 0 normal, 1 degraded, 2 crashed.
int PlatMdRaid10StatusGet(int fd, int *pStatus);
int PlatMdDeviceNumbersGet(int fd, unsigned *pMajor, unsigned *pMinor);

// The sync status and raid10 status as a kernel without the vendor calls
// shows them under /sys/block/<name>/md ("sync_completed": "none" or
// "<done> / <total>"; "degraded": the missing members).
int PlatMdSysfsSyncStatusGet(const char *szName, PLAT_MD_SYNC_STATUS *pStatus);
int PlatMdSysfsRaid10StatusGet(const char *szName, int *pStatus);

#ifdef __cplusplus
}

static_assert(sizeof(mdu_array_info_t) == 72 && GET_ARRAY_INFO == 0x80480911u,
              "the md driver's array-information record");
static_assert(sizeof(PLAT_MD_SYNC_STATUS) == 24, "three u64");
#endif

#endif
