/*
 * Reads a disk's state from /sys/block; whatever prevents that, from a null path to a missing
 * file, counts as not running.
 */
#include <cstring>
#include <string>

#include "disk_name.h"
#include "kest_disk.h"

int KESTDiskStateIsRunning(const char *szDevicePath)
{
    if (szDevicePath == nullptr) {
        return 0;
    }
    const char *name = kest::disks::WithoutDevPrefix(szDevicePath);
    if (!kest::disks::BareNameChecked(name, kest::core::kPathComponentMax, KEST_CHECK_SITE)) {
        return 0;
    }
    kest::disks::File state =
        kest::disks::OpenFile(std::string("/sys/block/") + name + "/device/state");
    char line[64];
    if (!state || fgets(line, sizeof line, state.get()) == nullptr) {
        return 0;
    }
    // Only seven characters are compared because fgets keeps the line end.
    return strncmp(line, "running", 7) == 0 ? 1 : 0;
}
