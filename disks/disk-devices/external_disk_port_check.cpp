/*
 * Sorts a device name into a port type. The partition number and "/dev/" are stripped first, then
 * the prefix decides: "kestboot" and "isd" have types of their own, and an "sd" name is looked up
 * by its third character in the model's bit masks. A letter in the esata mask needs one more step,
 * since the disk may be one that KESTExternalDiskPortEnumEunit lists.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kest_disk.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

constexpr const char *kModelDefaults = QLIB_INFO_DEFAULTS_CONF;

// The model's port masks, read once per process (the process has one thread).
struct PortMasks {
    uint64_t usb = 0;
    uint64_t esata = 0;
    uint64_t internal = 0;
    uint64_t cache = 0;
};

PortMasks gMasks;

// 1 when the key was read into mask, 0 when the file lacks it.
int ReadMask(const char *key, uint64_t *mask)
{
    char text[65];
    if (QLIBCFileGetKeyValue(kModelDefaults, key, text, sizeof text, 0) <= 0) {
        return 0;
    }
    *mask = strtoull(text, nullptr, 16);
    return 1;
}

// Only the usb mask is required; if one of the others is missing, it stays 0 and matches no
// letter.
bool LoadMasks()
{
    if (!ReadMask("usbportcfg", &gMasks.usb)) {
        QLIB_LOG(LOG_ERR, "%s:%d Get %s key from %s Error", "usbportcfg", kModelDefaults);
        return false;
    }
    ReadMask("esataportcfg", &gMasks.esata);
    ReadMask("internalportcfg", &gMasks.internal);
    ReadMask("cacheportcfg", &gMasks.cache);
    return true;
}

}  // namespace

DISK_PORT_TYPE KESTExternalDiskPortCheck(const char *szDevicePath)
{
    if (szDevicePath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d device path should not be NULL");
        return DISK_PORT_TYPE_UNKNOWN;
    }
    char disk[32];
    if (KESTDiskPartitionNumRemove(szDevicePath, disk, sizeof disk) != 0) {
        return DISK_PORT_TYPE_UNKNOWN;
    }
    const char *name = disk;
    // At most five characters are skipped, so "/dev/sdb" leaves "sdb" and a bare "/dev" stops at
    // its terminator.
    if (const char *dev = strstr(disk, "/dev")) {
        name = dev + strnlen(dev, 5);
    }
    if (strncmp(name, "kestboot", 8) == 0) {
        return DISK_PORT_TYPE_BOOT;
    }
    // A usb mask of 0 stands for not loaded, so the file is read again by each call that gets here
    // while it stays 0.
    if (gMasks.usb == 0 && !LoadMasks()) {
        return DISK_PORT_TYPE_UNKNOWN;
    }
    if (strncmp(name, "isd", 3) == 0) {
        return DISK_PORT_TYPE_ISD;
    }
    if (strncmp(name, "sd", 2) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d expected sdx or /dev/sdx, not %s, not match any port type",
                 name);
        return DISK_PORT_TYPE_UNKNOWN;
    }
    // Only the letters a to z have a bit in the masks.
    if (name[2] < 'a' || name[2] > 'z') {
        return DISK_PORT_TYPE_OTHER;
    }
    // The letter c gives 1 << 2 = 4. The masks are tried in the order below, and the first one
    // with the bit wins.
    const uint64_t bit = uint64_t{1} << (name[2] - 'a');
    if ((gMasks.esata & bit) != 0) {
        char units[1024];
        if (KESTExternalDiskPortEnumEunit(0, units, sizeof units) != 0) {
            return DISK_PORT_TYPE_ESATA;
        }
        return strstr(units, name) != nullptr ? DISK_PORT_TYPE_EUNIT : DISK_PORT_TYPE_ESATA;
    }
    if ((gMasks.internal & bit) != 0) {
        return DISK_PORT_TYPE_INTERNAL;
    }
    if ((gMasks.usb & bit) != 0) {
        return DISK_PORT_TYPE_USB;
    }
    if ((gMasks.cache & bit) != 0) {
        return DISK_PORT_TYPE_CACHE;
    }
    return DISK_PORT_TYPE_OTHER;
}
