#ifndef KEST_TESTS_EXTERNAL_DISKS_H
#define KEST_TESTS_EXTERNAL_DISKS_H

// What the appliance's hot-plug handling keeps about USB and eSATA disks,
// written as it writes them: the device tables, the GUID tables and number
// maps, the apply states, the kernel's USB device list (on a tmpfs over
// /proc/bus), backup disks, and the shares of external disks in smb.conf and
// the share right map.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kest::test {

// A line of /tmp/usbtab: the value ends ".../<bus>/<device number>".
struct UsbTabDevice {
    std::string name;  // "sdq", "lp0", "usb1"
    int bus = 1;
    int devNum = 2;
};
void WriteUsbTab(const std::vector<UsbTabDevice> &devices);
// /tmp/satatab naming these disks.
void WriteSataTab(const std::vector<std::string> &disks);

// disk name=GUID lines (/tmp/usbguidtab, /tmp/esataguidtab) and number=GUID
// lines (the number maps).
void WriteGuidTable(const std::string &table,
                    const std::vector<std::pair<std::string, std::string>> &disks);
void WriteNumberMap(const std::string &map,
                    const std::vector<std::pair<int, std::string>> &numbers);
// /tmp/usbdiskapplying: disk name=state.
void WriteApplyStates(const std::vector<std::pair<std::string, std::string>> &states);

// One device of the kernel's USB device list.
struct UsbListDevice {
    int bus = 1;
    int level = 1;
    int port = 0;
    int devNum = 2;
    std::string speed = "480";
    int vendorId = 0;
    int productId = 0;
    std::string manufacturer;  // each string line only when not empty
    std::string product;
    std::string serial;
    int interfaces = 1;
    bool interfaceLine = true;  // a device may end without one
    int interfaceClass = 0x08;
    int interfaceSubClass = 0x06;
    std::string driver = "usb-storage";
};
// The list's text as the kernel writes it.
std::string UsbDeviceListText(const std::vector<UsbListDevice> &devices);
// /proc/bus/usb/devices with this text from now on.
void WriteUsbDeviceList(const std::string &text);

// The model's USB id map: Debian's usb.ids.
void InstallUsbIdMap();

// A USB backup disk's layout on a disk (image or block device): the first
// partition's entry, a file system made there by the machine's mkfs.vfat
// (FAT32) or mkfs.ext4, and the marker in the sector before it.
struct BackupDiskLayout {
    uint32_t start = 16065;
    unsigned type = 0x0B;
    std::string fileSystem = "vfat";  // "vfat", "ext4", or "" for none
    bool marker = true;
};
void WriteBackupDisk(const std::string &disk, const BackupDiskLayout &layout = {});

// An smb.conf of these shares (name, folder), the database built from it on
// the first lookup.
void WriteShareConf(const std::vector<std::pair<std::string, std::string>> &shares);
// A section of the share right map: [key] with display name and path.
struct MappedShare {
    std::string key;  // "GUID|1", "GUID|"
    std::string name;
    std::string path;
};
void WriteShareMap(const std::vector<MappedShare> &sections);

}  // namespace kest::test

#endif
