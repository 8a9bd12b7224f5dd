// Writing the external disks' state of external_disks.h as the hot-plug
// handling writes it.

#include "support/storage/external_disks.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/formats/msdos_table.h"

namespace kest::test {

namespace {

// The attribute has the compiler check the arguments against the format; it stands on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char *format, ...)
{
    // A result over 511 characters is cut, its newline included. The free texts of a USB device
    // are therefore better appended directly, as UsbDeviceListText does with manufacturer, product
    // and serial number.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The kernel's short class names of the interface line.
const char *ClassName(int devClass)
{
    // Every name is five characters wide, blanks included, so the parentheses of the interface
    // line stay in the same columns.
    switch (devClass) {
    case 0x03:
        return "HID  ";
    case 0x07:
        return "print";
    case 0x08:
        return "stor.";
    case 0x09:
        return "hub  ";
    case 0xff:
        return "vend.";
    default:
        return ">ifc ";
    }
}

// The account files a share record's user lists are checked against: root
// and the users group.
void WriteAccountsOnce()
{
    const std::pair<const char *, const char *> files[] = {
        {"/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"},
        {"/etc/shadow", "root:*:18000:0:99999:7:::\n"},
        {"/etc/kestuser.conf", ""},
        {"/etc/kestappprivilege.conf", ""},
        {"/usr/kest/etc/private/smbpasswd", ""},
        {"/etc/group", "users:x:100:root\n"},
        {"/etc/group_desc", "users:Every user\n"},
    };
    for (const auto &[path, content] : files) {
        // A file that exists is left alone, so accounts a test wrote beforehand are kept and
        // repeated calls change nothing.
        if (!Exists(path)) {
            WriteFile(path, content, std::string(path) == "/etc/shadow" ? 0600 : 0644);
        }
    }
}

}  // namespace

void WriteUsbTab(const std::vector<UsbTabDevice> &devices)
{
    std::string text;
    for (const UsbTabDevice &device : devices) {
        // Device "sdb" on bus 1 with number 4 gives "sdb=/devices/platform/usb1/1-1/1/4". The bus
        // fills three places in the path.
        text += Format("%s=/devices/platform/usb%d/%d-1/%d/%d\n", device.name.c_str(), device.bus,
                       device.bus, device.bus, device.devNum);
    }
    // The whole table is replaced, so a device left out of the list is gone from it, and an empty
    // list leaves an empty file.
    WriteFile("/tmp/usbtab", text);
}

void WriteSataTab(const std::vector<std::string> &disks)
{
    std::string text;
    for (const std::string &disk : disks) {
        // All disks get the same device path; only the name before the equals sign tells them
        // apart.
        text += disk + "=/devices/platform/sata_mv/host1/target1:0:0\n";
    }
    WriteFile("/tmp/satatab", text);
}

void WriteGuidTable(const std::string &table,
                    const std::vector<std::pair<std::string, std::string>> &disks)
{
    std::string text;
    for (const auto &[disk, guid] : disks) {
        text += disk + "=" + guid + "\n";
    }
    WriteFile(table, text);
}

void WriteNumberMap(const std::string &map, const std::vector<std::pair<int, std::string>> &numbers)
{
    std::string text;
    for (const auto &[number, guid] : numbers) {
        // The number is the key here and the GUID the value, whereas WriteGuidTable has the GUID
        // as the value of a disk name.
        text += std::to_string(number) + "=" + guid + "\n";
    }
    WriteFile(map, text);
}

void WriteApplyStates(const std::vector<std::pair<std::string, std::string>> &states)
{
    std::string text;
    for (const auto &[disk, state] : states) {
        text += disk + "=" + state + "\n";
    }
    // States are not merged with earlier ones: a disk missing from this call has no entry
    // afterwards.
    WriteFile("/tmp/usbdiskapplying", text);
}

std::string UsbDeviceListText(const std::vector<UsbListDevice> &devices)
{
    std::string text;
    for (const UsbListDevice &d : devices) {
        // Each device starts with an empty line, which separates the records. Any device below
        // level 0 names device 1 as its parent, and Cnt repeats the port. Numbers are padded to
        // two digits, so bus 1 prints as 01, and a speed of "480" gets a blank to fill four
        // columns.
        text += Format(
            "\nT:  Bus=%2.2d Lev=%2.2d Prnt=%2.2d Port=%2.2d Cnt=%2.2d Dev#=%3d Spd=%-4s MxCh= 0\n",
            d.bus, d.level, d.level > 0 ? 1 : 0, d.port, d.port, d.devNum, d.speed.c_str());
        text += Format("D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n");
        text += Format("P:  Vendor=%04x ProdID=%04x Rev= 1.00\n", d.vendorId, d.productId);
        // An empty string leaves out its whole line instead of printing a name without a value.
        if (!d.manufacturer.empty()) {
            text += "S:  Manufacturer=" + d.manufacturer + "\n";
        }
        if (!d.product.empty()) {
            text += "S:  Product=" + d.product + "\n";
        }
        if (!d.serial.empty()) {
            text += "S:  SerialNumber=" + d.serial + "\n";
        }
        text += Format("C:* #Ifs=%2d Cfg#= 1 Atr=80 MxPwr=200mA\n", d.interfaces);
        // At most one interface line is written, whatever number #Ifs gives. Its endpoint line
        // goes with it.
        if (d.interfaceLine) {
            text += Format("I:* If#= 0 Alt= 0 #EPs= 2 Cls=%02x(%s) Sub=%02x Prot=50 Driver=%s\n",
                           d.interfaceClass, ClassName(d.interfaceClass), d.interfaceSubClass,
                           d.driver.c_str());
            text += "E:  Ad=81(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n";
        }
    }
    return text;
}

void WriteUsbDeviceList(const std::string &text)
{
    // The kernel keeps no such list any more; a tmpfs over /proc/bus holds
    // the appliance kernel's.
    if (!Exists("/.sandbox/usb-list-mounted")) {
        sandbox::MountTmpfs("/proc/bus", 1u << 20);
        // The marker file limits the mount to the first call; another tmpfs on top would hide the
        // one in use.
        WriteFile("/.sandbox/usb-list-mounted", "");
    }
    WriteFile("/proc/bus/usb/devices", text);
}

void InstallUsbIdMap()
{
    // The vendor and product names come from the machine's usb.ids, so that list has to be present
    // where the tests run.
    WriteFile("/usr/kest/etc.defaults/usb.map", ReadFile("/usr/share/misc/usb.ids"));
}

// Formats the space after layout.start in place, then writes the partition table, then the sector
// just before the partition. The image must exist already, because its size decides the size of
// the partition.
void WriteBackupDisk(const std::string &disk, const BackupDiskLayout &layout)
{
    uint64_t sectors = DiskSectors(disk);
    // FAT32 needs at least 65525 clusters, and mkfs.vfat is told to use one sector for each. With
    // a start of 63 the disk must have more than 65599 sectors. The check holds for the other
    // layouts too, and keeps the unsigned subtraction below from wrapping.
    if (sectors <= layout.start + 65536) {
        throw std::runtime_error(disk + " is too small for a FAT32 backup partition");
    }
    uint64_t partition = sectors - layout.start;
    std::vector<std::string> mkfs;
    if (layout.fileSystem == "vfat") {
        // The offset is in sectors here, but the size is in blocks of 1024 bytes, hence half the
        // sector count. With --invariant the volume ID and times do not differ from run to run.
        mkfs = {"/usr/sbin/mkfs.vfat",
                "-F",
                "32",
                "-s",
                "1",
                "--invariant",
                "--offset=" + std::to_string(layout.start),
                disk,
                std::to_string(partition / 2)};
    } else if (layout.fileSystem == "ext4") {
        // The offset is in bytes for this tool: a start of 63 gives 32256. Multiplying in 64 bits
        // keeps a start beyond 4 GiB from wrapping.
        mkfs = {"/usr/sbin/mkfs.ext4",
                "-q",
                "-F",
                "-E",
                "offset=" + std::to_string(uint64_t{layout.start} * 512),
                disk,
                std::to_string(partition / 2) + "k"};
    } else if (!layout.fileSystem.empty()) {
        throw std::runtime_error("no mkfs for " + layout.fileSystem);
    }
    // An empty fileSystem leaves the command empty, which gives a partition without a file system.
    if (!mkfs.empty() && sandbox::RunProgram(mkfs, "/dev/null") != 0) {
        throw std::runtime_error(mkfs[0] + " on " + disk + " failed");
    }
    MsdosTable table;
    table.signature = true;
    table.partitions.push_back({1, layout.start, partition, layout.type});
    // Comes after mkfs, so that nothing mkfs does to the image can replace the table.
    WriteMsdosTable(disk, table);
    // Without the marker the sector is still written, as zeros, which clears a marker from an
    // earlier layout.
    std::string sector(512, '\0');
    if (layout.marker) {
        sector.replace(0, 16, std::string("U6S5B4B3K2P1M0G", 16));
    }
    // Mode "r+" keeps the image's contents, where "w" would empty it. The sector is start - 1, so
    // start must be at least 2: with 1 it would be sector 0, where the table is.
    FILE *file = fopen(disk.c_str(), "r+");
    if (file == nullptr ||
        fseeko(file, static_cast<off_t>(layout.start - 1) * 512, SEEK_SET) != 0 ||
        fwrite(sector.data(), 1, sector.size(), file) != sector.size()) {
        if (file != nullptr) {
            fclose(file);
        }
        throw std::runtime_error("cannot write the marker sector of " + disk);
    }
    // The data may still be in the stdio buffer until now, so a write error can first show up
    // here.
    if (fclose(file) != 0) {
        throw std::runtime_error("cannot write the marker sector of " + disk);
    }
}

void WriteShareConf(const std::vector<std::pair<std::string, std::string>> &shares)
{
    // Accounts go first, so that the users named in share records can be found once the shares
    // exist.
    WriteAccountsOnce();
    std::string text = "[global]\n\tworkgroup = WORKGROUP\n";
    for (const auto &[name, path] : shares) {
        text += "[" + name + "]\n\tpath=" + path + "\n";
    }
    WriteFile("/usr/kest/etc/smb.conf", text);
}

void WriteShareMap(const std::vector<MappedShare> &sections)
{
    WriteAccountsOnce();
    std::string text;
    for (const MappedShare &section : sections) {
        // The section is headed by the key and the share's name is a field in it, while in
        // smb.conf the name itself is the heading.
        text += "[" + section.key + "]\n\tdisplay name=" + section.name +
                "\n\tpath=" + section.path + "\n";
    }
    WriteFile("/usr/kest/etc/share_right.map", text);
}

}  // namespace kest::test
