/*
 * Turns raw disk, statfs and path data into the plain values the volume records store. The helpers
 * work independently and share no state; a failure comes back as false or 0.
 */
#include "volume_facts.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "kest_disk.h"
#include "kest_extvol.h"
#include "kest_usb.h"
#include "plat_statfs.h"

namespace kest::disks {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

uint64_t MiBRoundedUp(uint64_t bytes)
{
    return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0);
}

}  // namespace

bool DiskIsReadable(const char *disk)
{
    uint64_t sizeMiB = 0;
    char sector[512];
    return KESTDiskUSBGetInfo(disk, &sizeMiB) == 0 &&
           KESTReadOneSectorFromDev(disk, 0, sector) == 0;
}

bool IsBackupDisk(const char *disk, int *fsId)
{
    char sector[512];
    std::string path = std::string("/dev/") + disk;
    return KESTUSBBkpIsDevBkpDisk(path.c_str(), sector, fsId) == 0;
}

bool VolumeSizesMiB(const std::string &mountPoint, uint64_t *totalMiB, uint64_t *usedMiB)
{
    struct statfs st;
    if (PlatStatfs(mountPoint.c_str(), &st) != 0) {
        *totalMiB = 0;
        *usedMiB = 0;
        return false;
    }
    uint64_t blockSize = static_cast<uint64_t>(st.f_bsize);
    *totalMiB = MiBRoundedUp(blockSize * static_cast<uint64_t>(st.f_blocks));
    // f_bavail leaves out blocks reserved for root, so those count as used. With 4096-byte blocks,
    // 1000 in total and 300 available, the sizes round up to 4 and 2 MiB and used is 2; the
    // comparison below keeps the unsigned subtraction from wrapping.
    uint64_t availMiB = MiBRoundedUp(blockSize * static_cast<uint64_t>(st.f_bavail));
    *usedMiB = *totalMiB > availMiB ? *totalMiB - availMiB : 0;
    return true;
}

int VolumeNumberAfter(const std::string &mountPoint, const char *prefix)
{
    size_t length = strlen(prefix);
    if (mountPoint.compare(0, length, prefix) != 0) {
        return 0;
    }
    // strtol reports overflow through errno, so it is cleared first; the INT_MAX test covers
    // values that fit a long but not an int.
    errno = 0;
    long number = strtol(mountPoint.c_str() + length, nullptr, 10);
    return errno == 0 && number >= 0 && number <= INT_MAX ? static_cast<int>(number) : 0;
}

}  // namespace kest::disks
