#ifndef KEST_DISKS_USB_DEVICE_LIST_H
#define KEST_DISKS_USB_DEVICE_LIST_H

// The kernel's USB device list (/proc/bus/usb/devices): per device a T:
// line (bus, level, port, device number, speed), a P: line (ids), S: string
// lines, a C: configuration line and I: interface lines.

#include <cstdio>
#include <string>

namespace kest::disks {

struct UsbDeviceFields {
    int bus = 0;
    int level = 0;
    int devNum = 0;
    int speed = 0;
    int devClass = 0;
    int subClass = 0;
    int port = 0;
    int vendorId = 0;
    int productId = 0;
    int interfaces = 0;
    std::string driver;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// Reads the list up to the device of that bus and device number and fills
// its fields (class and subclass 0 for a device without interface lines);
// nothing of another device is left in them. 1 found, 0 not in the list, -1
// when reading failed.
int FindUsbDevice(FILE *list, int bus, int devNum, UsbDeviceFields *device);

}  // namespace kest::disks

#endif
