#ifndef KEST_DISKS_EXTVOL_H
#define KEST_DISKS_EXTVOL_H

// USB and eSATA disks as volumes. The hot-plug handling mounts them under
// /volumeUSB<n>/... and /volumeSATA<n>/... and keeps which disk is which:
// the GUID of each attached disk (/tmp/usbguidtab, /tmp/esataguidtab: disk
// name=GUID) and the persistent number each GUID owns
// (/usr/kest/etc/usbno_guid.map, esatano_guid.map: number=GUID), so that
// "USB Disk 3" stays number 3 across plug-ins. Sizes are whole MiB.

#include <stdint.h>

#include "qlib_defs.h"
#include "shared_names.h"

#define KEST_USB_NUMBER_MAP "/usr/kest/etc/usbno_guid.map"
#define KEST_ESATA_NUMBER_MAP "/usr/kest/etc/esatano_guid.map"

// Status of a volume record or a partition.
#define KEST_EXT_VOL_OK 0
#define KEST_EXT_VOL_CORRUPT 1     // mounted with "corrupt" among the options
#define KEST_EXT_VOL_UNREADABLE 2  // the disk or its file system cannot be read

#define KEST_EXT_VOL_NAME_SIZE 128
#define KEST_EXT_VOL_SHORT_SIZE 64

// A disk by its first mounted file system.
typedef struct {
    uint64_t totalMiB;  // f_bsize * f_blocks, rounded up
    uint64_t usedMiB;   // total less f_bsize * f_bavail rounded up
    int32_t status;     // KEST_EXT_VOL_*
    char szShareName[KEST_EXT_VOL_NAME_SIZE];
    char szSharePath[KEST_EXT_VOL_NAME_SIZE];
    char szFsType[KEST_EXT_VOL_SHORT_SIZE];  // the mount type, "fuseblk" shown as "ntfs"
    char szDisplayName[KEST_EXT_VOL_SHORT_SIZE];
    char szMountPoint[KEST_EXT_VOL_NAME_SIZE];
} KEST_EXT_VOL_INFO;

// One mounted partition of an external disk.
typedef struct {
    int32_t partNo;  // -1 when the whole disk is mounted
    uint64_t totalMiB;
    uint64_t usedMiB;
    int32_t status;  // KEST_EXT_VOL_*
    char szShareName[KEST_EXT_VOL_NAME_SIZE];
    char szSharePath[KEST_EXT_VOL_NAME_SIZE];
    char szFsType[KEST_EXT_VOL_SHORT_SIZE];
    char szDisplayName[KEST_EXT_VOL_SHORT_SIZE];  // "USB Disk 3 Partition 2"
    char szMountPoint[KEST_EXT_VOL_NAME_SIZE];
    int32_t mounted;
} KEST_VOL_PART;

#define KEST_VOL_PARTS_MAX 512

// A reference into the report itself, in a slot as wide on every target.
typedef union {
    char *szName;
    uint64_t slot;
} KEST_VOL_SHARE_REF;

// Every mounted partition of an external disk. The share-name index points
// into the record itself: it is filled in place and never copied bytewise.
typedef struct {
    uint64_t sizeMiB;  // the disk's 512-byte sectors / 2048
    int32_t status;    // KEST_EXT_VOL_OK or KEST_EXT_VOL_UNREADABLE
    int32_t backup;    // 1 for a backup disk
    int32_t count;     // partitions recorded
    int32_t number;    // the disk's persistent number, -1 when unknown
    char szDisplayName[KEST_EXT_VOL_SHORT_SIZE];
    char szBackupFs[KEST_EXT_VOL_SHORT_SIZE];  // a backup disk without mounts: its data partition's
    KEST_VOL_SHARE_REF shareNames[KEST_VOL_PARTS_MAX];  // entry i: partitions[i].szShareName
    KEST_VOL_PART partitions[KEST_VOL_PARTS_MAX];
} KEST_VOL_PARTS_INFO;

#ifdef __cplusplus
static_assert(__builtin_offsetof(KEST_EXT_VOL_INFO, szShareName) == 20 &&
                  __builtin_offsetof(KEST_EXT_VOL_INFO, szMountPoint) == 404 &&
                  sizeof(KEST_EXT_VOL_INFO) == 536,
              "the same record on the 32-bit target");
static_assert(__builtin_offsetof(KEST_VOL_PART, totalMiB) == 8 &&
                  __builtin_offsetof(KEST_VOL_PART, szShareName) == 28 &&
                  __builtin_offsetof(KEST_VOL_PART, mounted) == 540 && sizeof(KEST_VOL_PART) == 544,
              "the same record on the 32-bit target");
static_assert(sizeof(KEST_VOL_SHARE_REF) == 8, "one slot on every target");
static_assert(__builtin_offsetof(KEST_VOL_PARTS_INFO, szDisplayName) == 24 &&
                  __builtin_offsetof(KEST_VOL_PARTS_INFO, shareNames) == 152 &&
                  __builtin_offsetof(KEST_VOL_PARTS_INFO, partitions) == 4248 &&
                  sizeof(KEST_VOL_PARTS_INFO) == 282776,
              "the same report on the 32-bit target");
#endif

QLIB_BEGIN_DECLS

// ---- Volume records ----

// 1 when /tmp/satatab lists a device, else 0.
int KESTSATADevEnum(void);
// The size of "/dev/<disk>" in MiB: 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_IO).
int KESTDiskUSBGetInfo(const char *szDisk, uint64_t *pSizeMiB);
// The persistent number of an attached disk or of a GUID, by port type
// (DISK_PORT_TYPE_USB or DISK_PORT_TYPE_ESATA): 0, or -1 (number -1).
int KESTDiskDevGetPostfixNumber(const char *szDisk, int *pNumber, int portType);
int KESTDiskGUIDGetPostfixNumber(const char *szGuid, int *pNumber, int portType);

QLIB_END_DECLS

#endif
