/*
 * Builds the report on one USB or eSATA disk: its number, display name, status and size, plus an
 * entry for each mounted partition up to a fixed maximum. KESTVolumePartsInfoGetByDev picks a Kind
 * for the texts that differ, probes the disk, then walks the external mount lines. A partition's
 * share comes from the right map when it has one there, otherwise NameShareByMountPoint derives it
 * from the mount point. With no partition reported, the disk itself is tested for being a backup
 * disk. Failed probes still give a report and 0, while bad arguments or an unreadable mount table
 * return -1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fs_kinds.h"
#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_usb.h"
#include "mount_lines.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "volume_facts.h"
#include "volume_share_map.h"

namespace {

// The texts that differ between the two kinds of disk.
struct Kind {
    const char *guidTable;
    const char *shareWord;
    const char *backupWord;
    const char *volumePrefix;
    // The number is appended directly, so a word that is to be shown apart from it carries its own
    // trailing space.
    const char *diskWord;
    DISK_PORT_TYPE port;
};

constexpr Kind kUsb = {KEST_USB_GUID_TAB, "usbshare",  "usbbackup",
                       "/volumeUSB",      "USB Disk ", DISK_PORT_TYPE_USB};
constexpr Kind kSata = {KEST_ESATA_GUID_TAB, "satashare",          "satabackup",
                        "/volumeSATA",       "External SATA Disk", DISK_PORT_TYPE_ESATA};
constexpr const char *kCardWord = "SD Card ";
// A card reader is always shown as the first.
constexpr int kCardNumber = 1;

// N is deduced from the array, so the bound is the field's real size; longer text is cut and still
// terminated.
template <size_t N>
void Set(char (&field)[N], const std::string &text)
{
    snprintf(field, N, "%s", text.c_str());
}

// Share name and path of an entry the right map does not name; true when the
// name is the share word alone (it then gets the disk's number).
bool NameShareByMountPoint(const Kind &kind, const char *disk, bool cardReader,
                           KEST_VOL_PARTS_INFO *report, KEST_VOL_PART *part)
{
    const std::string mountPoint = part->szMountPoint;
    size_t share = mountPoint.find(kind.shareWord);
    if (share != std::string::npos) {
        if (cardReader) {
            Set(part->szShareName, part->partNo < 1 ? "sdshare" + std::to_string(kCardNumber)
                                                    : "sdshare" + std::to_string(kCardNumber) +
                                                          "-" + std::to_string(part->partNo));
            return false;
        }
        // The name is the mount point from the share word on: "/volumeUSB1/usbshare1-2" gives
        // "usbshare1-2" and false, while "/volumeUSB1/usbshare" gives the bare "usbshare" and
        // true, which the caller turns into "usbshare1" for USB disk 1.
        Set(part->szShareName, mountPoint.substr(share));
        return mountPoint.substr(share) == kind.shareWord;
    }
    size_t backup = mountPoint.find(kind.backupWord);
    if (backup != std::string::npos) {
        Set(part->szShareName, mountPoint.substr(backup));
        return mountPoint.substr(backup) == kind.backupWord;
    }
    // The disk is read for backup marks only when the mount point holds neither word.
    int fsId = 0;
    if (kest::disks::IsBackupDisk(disk, &fsId)) {
        Set(part->szShareName, kind.backupWord);
        Set(part->szSharePath, mountPoint + "/" + kind.backupWord);
        report->backup = 1;
        return false;
    }
    std::string name = kind.shareWord;
    size_t prefix = strlen(kind.volumePrefix);
    // For "/volumeUSB3" the name becomes "usbshare3" and the path "/volumeUSB3/usbshare"; a mount
    // point without the prefix keeps the bare share word as its name.
    if (mountPoint.compare(0, prefix, kind.volumePrefix) == 0 && mountPoint.size() > prefix) {
        name += mountPoint[prefix];
    }
    Set(part->szShareName, name);
    Set(part->szSharePath, mountPoint + "/" + kind.shareWord);
    return false;
}

// "USB Disk 3", "USB Disk 3 Partition 2", "External SATA Disk1 Partition 2".
std::string DisplayName(const char *word, int number, int partNo)
{
    char text[KEST_EXT_VOL_SHORT_SIZE];
    if (partNo == -1) {
        snprintf(text, sizeof text, "%s%d", word, number);
    } else {
        snprintf(text, sizeof text, "%s%d Partition %d", word, number, partNo);
    }
    return text;
}

}  // namespace

int KESTVolumePartsInfoGetByDev(const char *szDisk, KEST_VOL_PARTS_INFO *pReport, int blUsb)
{
    if (szDisk == nullptr || pReport == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The disk is an entry of /dev and of /sys/block.
    if (!kest::core::CheckPathComponent(szDisk, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return -1;
    }
    const Kind &kind = blUsb ? kUsb : kSata;
    memset(pReport, 0, sizeof *pReport);
    // The memset leaves 0 here, so -1 is set explicitly to mark a number that was not found.
    pReport->number = -1;
    const bool cardReader = KESTUSBIsCardReader(szDisk) == 1;
    uint64_t sizeMiB = 0;
    char sector[512];
    if (blUsb && KESTDiskUSBGetInfo(szDisk, &sizeMiB) != 0) {
        pReport->status = KEST_EXT_VOL_UNREADABLE;
    }
    if (KESTReadOneSectorFromDev(szDisk, 0, sector) != 0) {
        pReport->status = KEST_EXT_VOL_UNREADABLE;
    }
    const char *diskWord = cardReader ? kCardWord : kind.diskWord;
    int number = -1;
    if (KESTDiskDevGetPostfixNumber(szDisk, &number, kind.port) == 0) {
        pReport->number = number;
        Set(pReport->szDisplayName, DisplayName(diskWord, cardReader ? kCardNumber : number, -1));
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d Dev:%s cannot find PostfixNumber.", szDisk);
        Set(pReport->szDisplayName, diskWord);
        pReport->status = KEST_EXT_VOL_UNREADABLE;
    }
    std::vector<kest::disks::ExtMountLine> lines;
    if (!kest::disks::ReadExtMountLines(&lines)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s. (errno = %d)", kest::disks::kMountTable, errno);
        return -1;
    }
    // A card reader is shown as 1, although pReport->number keeps the number looked up for the
    // device.
    const int shownNumber = cardReader ? kCardNumber : pReport->number;
    for (const kest::disks::ExtMountLine &line : lines) {
        int partNo = 0;
        // A full report skips the remaining lines instead of failing. The count is also the index
        // of the next free slot, so this test guards the array.
        if (pReport->count == KEST_VOL_PARTS_MAX ||
            !kest::disks::DeviceOfDisk(line.device, szDisk, &partNo)) {
            continue;
        }
        KEST_VOL_PART *part = &pReport->partitions[pReport->count];
        part->partNo = partNo;
        Set(part->szMountPoint, line.mountPoint);
        // The mount point is the default share path. It has to be set before the lookups below,
        // which overwrite it only when they find another path.
        Set(part->szSharePath, line.mountPoint);
        Set(part->szFsType, kest::disks::ShownFsType(line.type));
        bool numbered = false;
        if (!kest::disks::MappedShare(kind.guidTable, szDisk, line.mountPoint, part->szShareName,
                                      part->szSharePath, sizeof part->szShareName)) {
            numbered = NameShareByMountPoint(kind, szDisk, cardReader, pReport, part);
        }
        // szName points into the partition's own buffer, so the number added below shows through
        // it. The pointer refers to this report even if the structure is copied elsewhere.
        pReport->shareNames[pReport->count].szName = part->szShareName;
        if (blUsb && numbered) {
            // The concatenation builds a temporary string first, so the field is not read while it
            // is being written.
            Set(part->szShareName, part->szShareName + std::to_string(pReport->number));
        }
        Set(part->szDisplayName, DisplayName(diskWord, shownNumber, partNo));
        part->status = KEST_EXT_VOL_OK;
        if (!kest::disks::VolumeSizesMiB(line.mountPoint, &part->totalMiB, &part->usedMiB)) {
            part->status = KEST_EXT_VOL_UNREADABLE;
        }
        // Tested after the sizes, so that corrupt wins over unreadable when both apply.
        if (line.options.find("corrupt") != std::string::npos) {
            part->status = KEST_EXT_VOL_CORRUPT;
        }
        part->mounted = 1;
        ++pReport->count;
    }
    if (pReport->count == 0) {
        pReport->status = KEST_EXT_VOL_OK;
        int fsId = -1;
        if (kest::disks::IsBackupDisk(szDisk, &fsId)) {
            pReport->backup = 1;
            // The id indexes kFSNames, so a value outside the range, such as the initial -1,
            // leaves szBackupFs empty.
            if (fsId >= KEST_FS_REISERFS && fsId <= KEST_FS_NTFS) {
                Set(pReport->szBackupFs, kest::disks::kFSNames[fsId]);
            }
        }
    }
    uint64_t sectors = 0;
    std::string device = std::string("/dev/") + szDisk;
    if (KESTDiskSizeGet(device.c_str(), &sectors) == 1) {
        // Counts whole MiB at 2048 sectors each and drops the remainder: 5000 sectors give 2.
        pReport->sizeMiB = sectors / 2048;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get disk '%s' size", szDisk);
    }
    return 0;
}
