#ifndef KEST_DISKS_USB_H
#define KEST_DISKS_USB_H

// External devices as the hot-plug handling announces them: /tmp/usbtab
// (disks, printers and network devices on USB, each value ending in
// ".../<bus>/<device number>") and /tmp/satatab (eSATA disks), one
// "name=value" line per device. One USB device described from the kernel's
// USB device list, card readers, and the USB backup disk the appliance
// prepares.

#include <stdint.h>

#include "qlib_defs.h"
#include "shared_names.h"

#define KEST_USB_DEVICES "/proc/bus/usb/devices"
// The model's USB id map, in the usb.ids layout.
#define KEST_USB_ID_MAP "/usr/kest/etc.defaults/usb.map"

// Device classes: the flags of KESTUSBDevEnum and the kind of a device.
#define KEST_USB_DEV_OTHER 1
#define KEST_USB_DEV_DISK 2     // "sd...", "usb..."
#define KEST_USB_DEV_PRINTER 4  // "lp..."
#define KEST_USB_DEV_NET 8      // "ip..."
#define KEST_USB_DEV_ESATA 16   // the "sd..." names of /tmp/satatab

#define KEST_USB_TEXT_SIZE 128

typedef struct {
    int32_t kind;  // KEST_USB_DEV_*, from the name
    int32_t bus;
    int32_t level;
    int32_t devNum;
    int32_t speed;     // Mbit/s, the integer part
    int32_t devClass;  // of the first interface
    int32_t subClass;
    int32_t port;
    int32_t vendorId;
    int32_t productId;
    int32_t interfaces;
    char szDriver[KEST_USB_TEXT_SIZE];
    char szManufacturer[KEST_USB_TEXT_SIZE];  // the id map's vendor name when it has one
    char szProduct[KEST_USB_TEXT_SIZE];       // likewise the product name
    char szSerial[KEST_USB_TEXT_SIZE];
    char szUniqueId[KEST_USB_TEXT_SIZE];  // "vvvv:pppp:serial", empty without ids or serial
} KEST_USB_DEV_INFO;

#ifdef __cplusplus
static_assert(__builtin_offsetof(KEST_USB_DEV_INFO, szDriver) == 44 &&
                  __builtin_offsetof(KEST_USB_DEV_INFO, szUniqueId) == 556 &&
                  sizeof(KEST_USB_DEV_INFO) == 684,
              "the same record on the 32-bit target");
#endif

// The USB backup disk: one data partition at this sector, the marker in the
// sector before it.
#define KEST_USB_BKP_START_SECTOR 16065
#define KEST_USB_BKP_MARKER "U6S5B4B3K2P1M0G"

QLIB_BEGIN_DECLS

// Lists the devices of the classes in flags. With a table of `size` bytes
// the name addresses grow from its start and the names from its end; each
// name costs *pNeeded sizeof(char *) + its length + 1. Without a table (size
// 0) only counts. The number listed, 0 without a table file, or -1 (QLIB_ERR_BAD_PARAMETER;
// QLIB_ERR_BUFFER_TOO_SMALL when the table is short, after the entries that fit;
// QLIB_ERR_READ_FAILED).
int KESTUSBDevEnum(int flags, char **pTable, int size, int *pNeeded);
// The device of a table name from the kernel's USB device list: 0, or -1.
int KESTUSBDevGetInfo(const char *szName, KEST_USB_DEV_INFO *pInfo);
// Bus and device number of a /tmp/usbtab name: 0, or -1.
int KESTUSBIGetNumByName(const char *szName, int *pBus, int *pDevNum);
// Vendor and product names of the ids from the id map, each cut to its
// buffer: 0 when the vendor was found (the product buffer is left alone when
// the vendor has no such product; the root hubs' vendor 0x1D6B is not looked
// up), -1 otherwise.
int KESTUSBDevLookup(int vendorId, char *szVendor, int cbVendor, int productId, char *szProduct,
                     int cbProduct);
// 1 when the disk is a card reader, else 0.
int KESTUSBIsCardReader(const char *szName);
// 0 when the disk ("/dev/sdq") is a USB backup disk, else -1. pSector (512
// bytes at least) is used for the marker sector; *pFsId gets the data
// partition's file-system id whenever the partition table passes.
int KESTUSBBkpIsDevBkpDisk(const char *szDevPath, void *pSector, int *pFsId);

QLIB_END_DECLS

#endif
