/*
 * Reads the kernel's mount table and answers questions about external disks and their volumes.
 * Table lines are split into fields first and unescaped after, and DeviceOfDisk then tells which
 * of them belong to a disk. The mount point found that way feeds the remaining lookups: the mapped
 * share, the volume number and the sizes. The functions share no state; results go back by value
 * or through the caller's pointers.
 */
#include "ext_volume.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kest_disk.h"
#include "kest_extvol.h"
#include "kest_share.h"
#include "kest_usb.h"
#include "plat_statfs.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace kest::disks {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// The kernel writes blanks, TABs, newlines and backslashes of a field as
// "\ooo".
std::string Unescape(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte: "\377" is 3*64 + 7*8 + 7 =
        // 255. "\040" gives 4*8 = 32, a blank. Anything else, such as a backslash too near the
        // end, is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> Fields(const char *line)
{
    std::vector<std::string> fields;
    const char *p = line;
    while (*p != '\0') {
        // Leading separators are skipped before a field is measured, so runs of blanks give no
        // empty fields, and the newline at the end leaves a length of 0 that is not stored.
        p += strspn(p, " \t\n");
        size_t length = strcspn(p, " \t\n");
        if (length > 0) {
            fields.emplace_back(p, length);
        }
        p += length;
    }
    return fields;
}

uint64_t MiBRoundedUp(uint64_t bytes)
{
    // Dividing first avoids the overflow that adding kMiB - 1 to a huge count could cause. 1048577
    // bytes give 1 + 1 = 2 MiB.
    return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0);
}

}  // namespace

std::vector<ExtMountLine> ParseExtMountLines(FILE *table)
{
    std::vector<ExtMountLine> lines;
    char *raw = nullptr;
    size_t room = 0;
    // getline reuses and grows the same buffer from line to line, so a single free after the loop
    // is enough, also when the table is empty.
    while (getline(&raw, &room, table) >= 0) {
        std::vector<std::string> fields = Fields(raw);
        if (fields.size() != 6 || fields[2] == "aufs") {
            continue;
        }
        // Unescaping has to follow the split: a mount point with "\040" in it would otherwise
        // break into two fields and fail the count of six.
        lines.push_back({Unescape(fields[0]), Unescape(fields[1]), fields[2], fields[3]});
    }
    free(raw);
    return lines;
}

bool ReadExtMountLines(std::vector<ExtMountLine> *lines)
{
    std::unique_ptr<FILE, int (*)(FILE *)> table(fopen(kMountTable, "re"), fclose);
    if (!table) {
        // The errno of fopen is kept across the error call because callers report it.
        int error = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = error;
        return false;
    }
    *lines = ParseExtMountLines(table.get());
    return true;
}

bool DiskIsReadable(const char *disk)
{
    uint64_t sizeMiB = 0;
    char sector[512];
    return KESTDiskUSBGetInfo(disk, &sizeMiB) == 0 && KESTReadOneSectorFromDev(disk, 0, sector) == 0;
}

bool DeviceOfDisk(const std::string &device, const char *disk, int *partNo)
{
    const std::string own = std::string("/dev/") + disk;
    // An empty disk name would otherwise leave just "/dev/" to compare and match every device
    // there.
    if (disk[0] == '\0' || device.compare(0, own.size(), own) != 0) {
        return false;
    }
    std::string rest = device.substr(own.size());
    if (rest.empty()) {
        *partNo = -1;
        return true;
    }
    // Nine digits at most keep the number within an int for atoi. For disk "sda", "/dev/sda12"
    // leaves "12" and passes, while "/dev/sdaa1" leaves "a1" and is refused.
    if (rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *partNo = atoi(rest.c_str());
    return true;
}

std::string ShownFsType(const std::string &type)
{
    return type == "fuseblk" ? "ntfs" : type;
}

std::string ShareMapKey(const std::string &guid, const std::string &mountPoint)
{
    // The last dash counts: GUID "G" with "/volumeUSB1/my-disk-2" gives "G|2", and without a dash
    // the key is "G|".
    size_t dash = mountPoint.rfind('-');
    return guid + "|" + (dash != std::string::npos ? mountPoint.substr(dash + 1) : "");
}

bool MappedShare(const char *guidTable, const char *disk, const std::string &mountPoint, char *name,
                 char *path, size_t size)
{
    char guid[256] = "";
    // A result of 0 or less means the table gives no GUID for the disk, and so there is nothing to
    // look up.
    if (QLIBCFileGetKeyValue(guidTable, disk, guid, sizeof guid, 0) <= 0) {
        return false;
    }
    KESTSHARE *share = nullptr;
    bool mapped = KESTShareMapGet(ShareMapKey(guid, mountPoint).c_str(), &share) >= 1 &&
                  share != nullptr;
    if (mapped) {
        snprintf(name, size, "%s", share->szName);
        snprintf(path, size, "%s", share->szPath);
    }
    // The record is released only after its name and path have been copied out.
    KESTShareFree(share);
    return mapped;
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
    // Used space is the total less what ordinary users can still take, so blocks reserved for root
    // count as used. Both sides are rounded up first: 100.2 MiB in total and 40.5 MiB available
    // give 101 - 41 = 60.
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
    // strtol reports overflow only through errno, which must be cleared beforehand. It stops at
    // the first character that is no digit, so "/volumeUSB3/usbshare" gives 3; no digits, a
    // negative number or one above INT_MAX gives 0.
    errno = 0;
    long number = strtol(mountPoint.c_str() + length, nullptr, 10);
    return errno == 0 && number >= 0 && number <= INT_MAX ? static_cast<int>(number) : 0;
}

}  // namespace kest::disks
