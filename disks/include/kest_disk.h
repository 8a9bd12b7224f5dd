#ifndef KEST_DISKS_DISK_H
#define KEST_DISKS_DISK_H

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// The port a disk hangs on, fixed per model by the port masks of the model's
// defaults ("usbportcfg", "esataportcfg", "internalportcfg", "cacheportcfg":
// bit k for the disk whose third name letter is 'a' + k).
typedef enum {
    DISK_PORT_TYPE_UNKNOWN = 0,   // no answer possible
    DISK_PORT_TYPE_INTERNAL = 1,  // an internal bay
    DISK_PORT_TYPE_ESATA = 2,
    DISK_PORT_TYPE_EUNIT = 3,  // a disk in an expansion unit behind an eSATA port
    DISK_PORT_TYPE_USB = 4,
    DISK_PORT_TYPE_BOOT = 5,  // the boot device "kestboot"
    DISK_PORT_TYPE_ISD = 6,   // an "isd" device
    DISK_PORT_TYPE_CACHE = 7,
    DISK_PORT_TYPE_OTHER = 8,  // an "sd" disk of no mask
} DISK_PORT_TYPE;

// The kind of a disk as its position names it; bits, so callers pass masks.
typedef enum {
    KEST_DISK_TYPE_INTERNAL = 1,  // also the boot device, "isd" and unmasked disks
    KEST_DISK_TYPE_EUNIT = 2,
    KEST_DISK_TYPE_USB = 4,
    KEST_DISK_TYPE_ESATA = 8,
    KEST_DISK_TYPE_CACHE = 32,
} KEST_DISK_TYPE;

// Where a disk or partition sits.
typedef struct {
    // The letter after "sd" counted from 'a' = 1; for a disk in an
    // expansion unit its place in the unit's disk list, from 1 (0 when no
    // unit lists it).
    int32_t diskIndex;
    int32_t diskType;    // KEST_DISK_TYPE_*
    int32_t unitLetter;  // expansion-unit disks: the letter after "sd" ('a' = 1); else 0
    int32_t partNo;      // 0 for a whole disk
} KEST_DISK_PATH;

#define KEST_DISK_INFO_PATH_SIZE 128
#define KEST_DISK_INFO_MODEL_SIZE 128

// What storage code shows of a disk; one allocation, freed with
// KESTDiskInfoFree.
typedef struct {
    KEST_DISK_PATH position;
    char szDevPath[KEST_DISK_INFO_PATH_SIZE];  // the whole disk under /dev
    char szModel[KEST_DISK_INFO_MODEL_SIZE];   // without its line end; empty when unknown
    uint64_t size;                             // bytes, whole sectors
    int32_t temperature;                       // degrees Celsius, -1 when unknown
} KEST_DISK_INFO;

#ifdef __cplusplus
static_assert(sizeof(KEST_DISK_PATH) == 16, "four 32-bit fields");
static_assert(__builtin_offsetof(KEST_DISK_INFO, szDevPath) == 16 &&
                  __builtin_offsetof(KEST_DISK_INFO, szModel) == 144 &&
                  __builtin_offsetof(KEST_DISK_INFO, size) == 272 &&
                  __builtin_offsetof(KEST_DISK_INFO, temperature) == 280 &&
                  sizeof(KEST_DISK_INFO) == 288,
              "the same record on the 32-bit target");
#endif

// The kinds of disk interface the S.M.A.R.T. access knows (kest_smart.h).
#define KEST_DISK_INTERFACE_ATA 0
#define KEST_DISK_INTERFACE_SAT 1
#define KEST_DISK_INTERFACE_SAS 2

QLIB_BEGIN_DECLS

// ---- Ports ----

// The port of a disk or partition ("sdb3" or "/dev/sdb3"); 0 for a null or
// unknown name or when the model names no USB ports.
DISK_PORT_TYPE KESTExternalDiskPortCheck(const char *szDevicePath);
// The disks the expansion units list, as "sdga sdgb " (each name and a
// blank); with checkOpen only those that open read-write. 0 when one was
// written, -1 when none (QLIB_ERR_INVALID_PATH: the next name did not fit in cbBuf bytes).
int KESTExternalDiskPortEnumEunit(int checkOpen, char *szBuf, int cbBuf);
// Appends the /sys/block names of the port type to the list, sorted: 0 or -1.
int KESTExternalDiskPortEnum(DISK_PORT_TYPE portType, PQLIBSZLIST *ppList);
// The same names into szBuf, each followed by a blank: 0, or -1 (QLIB_ERR_INVALID_PATH when
// a name does not fit whole).
int KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE portType, char *szBuf, int cbBuf);

// ---- Names and paths ----

// The position of a disk or partition ("sdc3", "/dev/sdc3"): 0, or -1.
int KESTDiskPathParse(const char *szDiskPath, KEST_DISK_PATH *pPath);
// The partition number of a name (sda12 -> 12; sda, md0 -> 0), its disk part
// (up to the first digit 1 to 9) in szDisk of cbDisk (at least 2) bytes; -1.
int KESTDiskPartitionNumGet(const char *szName, char *szDisk, int cbDisk);
// The path cut at its first decimal digit (/dev/sda1 -> /dev/sda): 0 or -1.
int KESTDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);
// "sdb5" and "/dev/sdb5" of disk "sdb" or "/dev/sdb" and partition 5: 0 or -1
// (never for the boot device or a partition below 1).
int KESTDiskDevicePartitionNameGet(const char *szDisk, int partNo, char *szBuf, int cbBuf);
int KESTDiskDevicePartitionPathGet(const char *szDisk, int partNo, char *szBuf, int cbBuf);
// Container (unit number; 0 for a disk in no unit) and slot (from 1) of a
// disk: 0 or -1.
int KESTDiskGetCnrIdxShift(const char *szDiskPath, const char *szDevName, int *pContainer,
                           int *pSlot);

// The internal disks that carry swap: "swap_disks" of the system settings
// (their indexes) and its copy /tmp/swap_disks.
#define KEST_SWAP_ADD 0
#define KEST_SWAP_REMOVE 1
// Adds (0) or removes (1) an internal disk: 0 or -1.
int KESTDiskAssignToSwap(const char *szDisk, int op);
// 1 listed, 0 not listed or not internal, 2 no list known, -1.
int KESTDiskIsAssignedToSwap(const char *szDisk);

// ---- Facts ----

// Sector `sector` (512 bytes) of a device ("sdb" or "/dev/sdb"): 0 or -1.
int KESTReadOneSectorFromDev(const char *szDevice, uint32_t sector, void *pBuf);
// The size in 512-byte sectors: 1; 0 when the device is gone (ENXIO); -1.
int KESTDiskSizeGet(const char *szDevicePath, uint64_t *pSectors);
// 1 when the device opens and tells its size, 0 when not, -1 for null.
int KESTDiskIsExist(const char *szDevicePath);
// The model text of a disk from sysfs: 0 or -1.
int KESTDiskLnxDiskGetModel(const char *szDevicePath, char *szBuf, int cbBuf);
// 1 when the disk's SCSI device state is "running", else 0.
int KESTDiskStateIsRunning(const char *szDevicePath);
// 1 when the disk's SCSI host driver is the Marvell SoC SATA driver, 0 when
// not, -1.
int KESTDiskIsMvSocDriver(const char *szDevicePath);
// Degrees Celsius (0 when above 200), -1 when unknown.
int KESTDiskTemperatureGet(const char *szDevicePath);
// 1 with a new record, 0 when the disk is gone, -1.
int KESTDiskInfoGet(const char *szDisk, KEST_DISK_INFO **ppInfo);
void KESTDiskInfoFree(KEST_DISK_INFO *pInfo);
// KEST_DISK_INTERFACE_ATA: the only kind of this system's disks.
int KESTDiskInterfaceKindGet(void);

// Progress of the dd copying a disk ("sda" or "/dev/sda"), in MiB, as root's
// own progress file tells it (anything else is put aside). 0, also when no
// dd runs for the disk (the outputs are then left alone); -1.
int KESTDiskDDProgressGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB);

// Kills the dd copying a disk: 0 when it was killed or none runs, -1.
int KESTDiskDDKill(const char *szDisk);

// The device of the system partition ("/dev/md0" on models with RAID
// support, else "/dev/sda1") and of the first data volume ("/dev/md2",
// else "/dev/sda3"): 0, or -1.
int KESTDiskSysDevicePathGet(char *szDevPath, size_t cbDevPath);
int KESTDiskFirstDataDevicePathGet(char *szDevPath, size_t cbDevPath);

QLIB_END_DECLS

#endif
