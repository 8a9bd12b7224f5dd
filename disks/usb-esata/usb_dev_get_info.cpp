/*
 * Describes one USB device by name. The name is checked before a path is built from it, a slot
 * without a medium is turned away, and KESTUSBIGetNumByName gives the bus and device numbers that
 * select an entry in the device list. That entry fills the caller's structure, and
 * KESTUSBDevLookup is then given the manufacturer and product texts. On failure the structure is
 * left untouched, since it is cleared only after the entry was found.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "disk_name.h"
#include "kest_usb.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "usb_device_list.h"

namespace {

int KindOfName(const char *name)
{
    if (strncmp(name, "lp", 2) == 0) {
        return KEST_USB_DEV_PRINTER;
    }
    if (strncmp(name, "ip", 2) == 0) {
        return KEST_USB_DEV_NET;
    }
    if (strncmp(name, "sd", 2) == 0 || strncmp(name, "usb", 3) == 0) {
        return KEST_USB_DEV_DISK;
    }
    return KEST_USB_DEV_OTHER;
}

// A card-reader slot without a card opens with ENOMEDIUM: no device to
// describe. Names without a node (printers, network devices) are fine.
bool MediumMissing(const char *name)
{
    std::string path = std::string("/dev/") + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Other errors, such as ENOENT for an absent node, do not count as a missing medium.
        return errno == ENOMEDIUM;
    }
    close(fd);
    return false;
}

void CopyText(char *field, const std::string &text)
{
    // Longer text is cut to KEST_USB_TEXT_SIZE - 1 characters and terminated, so a field passed in
    // must have that full size.
    snprintf(field, KEST_USB_TEXT_SIZE, "%s", text.c_str());
}

}  // namespace

int KESTUSBDevGetInfo(const char *szName, KEST_USB_DEV_INFO *pInfo)
{
    if (pInfo == nullptr ||
        !kest::disks::BareNameChecked(szName, kest::core::kPathComponentMax, KEST_CHECK_SITE) ||
        !kest::disks::IsPlainName(szName)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (MediumMissing(szName)) {
        return -1;
    }
    int bus = 0;
    int devNum = 0;
    if (KESTUSBIGetNumByName(szName, &bus, &devNum) != 0) {
        QLIBCLog(LOG_ERR, "%s: get devnum & busnum for [%s]", __func__, szName);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::disks::File list = kest::disks::OpenFile(KEST_USB_DEVICES);
    if (!list) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    kest::disks::UsbDeviceFields device;
    int found = kest::disks::FindUsbDevice(list.get(), bus, devNum, &device);
    if (found < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    memset(pInfo, 0, sizeof *pInfo);
    pInfo->kind = KindOfName(szName);
    pInfo->bus = device.bus;
    pInfo->level = device.level;
    pInfo->devNum = device.devNum;
    pInfo->speed = device.speed;
    pInfo->devClass = device.devClass;
    pInfo->subClass = device.subClass;
    pInfo->port = device.port;
    pInfo->vendorId = device.vendorId;
    pInfo->productId = device.productId;
    pInfo->interfaces = device.interfaces;
    CopyText(pInfo->szDriver, device.driver);
    CopyText(pInfo->szManufacturer, device.manufacturer);
    CopyText(pInfo->szProduct, device.product);
    // The device's own texts are copied first; done afterwards, the copies would overwrite
    // anything the lookup writes to these buffers.
    KESTUSBDevLookup(device.vendorId, pInfo->szManufacturer, sizeof pInfo->szManufacturer,
                     device.productId, pInfo->szProduct, sizeof pInfo->szProduct);
    CopyText(pInfo->szSerial, device.serial);
    // Without both ids and a serial, the unique id stays empty from the memset.
    if (device.vendorId != 0 && device.productId != 0 && !device.serial.empty()) {
        char ids[32];
        // Vendor 0x1a2b, product 0x3c4d and serial X1 give "1a2b:3c4d:X1". The uint32_t cast
        // limits each id to eight digits, so at most 8 + 1 + 8 + 1 characters and the terminator
        // go into ids.
        snprintf(ids, sizeof ids,
                 "%04lx:%04lx:", static_cast<unsigned long>(static_cast<uint32_t>(device.vendorId)),
                 static_cast<unsigned long>(static_cast<uint32_t>(device.productId)));
        CopyText(pInfo->szUniqueId, ids + device.serial);
    }
    return 0;
}
