/*
 * Fills the volume record of one USB disk from the mount table. The first table line that belongs
 * to the disk gives the mount point and file system; the share comes from the right map or,
 * failing that, from the words in the mount point. A disk that is not mounted still succeeds, with
 * a display name and an empty mount point. The status is written at several steps, and the last
 * one that applies wins.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_usb.h"
#include "mount_lines.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "volume_facts.h"
#include "volume_share_map.h"

namespace {

constexpr const char *kShareWord = "usbshare";
constexpr const char *kBackupWord = "usbbackup";
constexpr const char *kVolumePrefix = "/volumeUSB";

// The share of a mounted disk the right map does not name, from its mount
// point: "/volumeUSB1/usbshare" is usbshare1, a mount point of neither word
// gets the share folder below it.
void NameShareByMountPoint(const char *disk, const std::string &mountPoint, KEST_EXT_VOL_INFO *info)
{
    // When either word is found, only the name is written, and the share path stays the mount
    // point that the caller has put there.
    size_t share = mountPoint.find(kShareWord);
    if (share != std::string::npos) {
        // The text from the word on and the character two places before it
        // (the volume's digit in "/volumeUSB1/usbshare").
        std::string name = mountPoint.substr(share);
        // In "/volumeUSB1/usbshare" the word starts at index 12 and the digit is at index 10. With
        // the word at index 0 or 1 there is no such character, and the unsigned index would wrap
        // round.
        if (share >= 2) {
            name += mountPoint[share - 2];
        }
        snprintf(info->szShareName, sizeof info->szShareName, "%s", name.c_str());
        return;
    }
    size_t backup = mountPoint.find(kBackupWord);
    if (backup != std::string::npos) {
        snprintf(info->szShareName, sizeof info->szShareName, "%s", mountPoint.c_str() + backup);
        return;
    }
    int fsId = 0;
    const char *word = kest::disks::IsBackupDisk(disk, &fsId) ? kBackupWord : kShareWord;
    std::string name = word;
    // Comparing pointers is enough here, as word was set from one of the two constants.
    // "/volumeUSB1" has its digit at index 10, the prefix length, and becomes share "usbshare1"
    // with path "/volumeUSB1/usbshare"; the bare prefix gets no digit.
    if (word == kShareWord && mountPoint.size() > strlen(kVolumePrefix)) {
        name += mountPoint[strlen(kVolumePrefix)];
    }
    snprintf(info->szShareName, sizeof info->szShareName, "%s", name.c_str());
    snprintf(info->szSharePath, sizeof info->szSharePath, "%s/%s", mountPoint.c_str(), word);
}

}  // namespace

int KESTDiskUSBDevGetVolInfo(const char *szDisk, KEST_EXT_VOL_INFO *pInfo)
{
    if (szDisk == nullptr || pInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(pInfo, 0, sizeof *pInfo);
    // An unreadable disk does not end the call, since its mount line may still supply the names.
    if (!kest::disks::DiskIsReadable(szDisk)) {
        pInfo->status = KEST_EXT_VOL_UNREADABLE;
    }
    std::vector<kest::disks::ExtMountLine> lines;
    if (!kest::disks::ReadExtMountLines(&lines)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): Failed to open %s. (errno = %d)\n",
                      kest::disks::kMountTable, errno);
        return -1;
    }
    // Points into lines, which must therefore stay unchanged while mount is in use.
    const kest::disks::ExtMountLine *mount = nullptr;
    for (const kest::disks::ExtMountLine &line : lines) {
        int partNo = 0;
        if (kest::disks::DeviceOfDisk(line.device, szDisk, &partNo)) {
            mount = &line;
            break;
        }
    }
    // Without a mount the number comes from the disk's port. The sizes, paths and share name keep
    // the zeros of the memset.
    if (mount == nullptr) {
        int number = -1;
        if (KESTDiskDevGetPostfixNumber(szDisk, &number, DISK_PORT_TYPE_USB) == 0) {
            snprintf(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "%s%d", "USB Disk ",
                     number);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Dev:%s cannot find PostfixNumber.\n", szDisk);
            snprintf(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "%s", "USB Crashed disk");
            pInfo->status = KEST_EXT_VOL_UNREADABLE;
        }
        return 0;
    }
    const std::string &mountPoint = mount->mountPoint;
    snprintf(pInfo->szMountPoint, sizeof pInfo->szMountPoint, "%s", mountPoint.c_str());
    snprintf(pInfo->szSharePath, sizeof pInfo->szSharePath, "%s", mountPoint.c_str());
    snprintf(pInfo->szFsType, sizeof pInfo->szFsType, "%s",
             kest::disks::ShownFsType(mount->type).c_str());
    // One size bounds both buffers, so szSharePath must be no smaller than szShareName. Without a
    // mapping the path set above remains as the default.
    if (!kest::disks::MappedShare(KEST_USB_GUID_TAB, szDisk, mountPoint, pInfo->szShareName,
                                  pInfo->szSharePath, sizeof pInfo->szShareName)) {
        NameShareByMountPoint(szDisk, mountPoint, pInfo);
    }
    // "/volumeUSB3/usbshare" shows as "USB Disk 3", and a mount point without that prefix as "USB
    // Disk 0".
    snprintf(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "%s%d", "USB Disk ",
             kest::disks::VolumeNumberAfter(mountPoint, kVolumePrefix));
    if (mount->options.find("corrupt") != std::string::npos) {
        pInfo->status = KEST_EXT_VOL_CORRUPT;
    }
    // This runs last, so a volume marked corrupt whose sizes cannot be read ends up as unreadable.
    if (!kest::disks::VolumeSizesMiB(mountPoint, &pInfo->totalMiB, &pInfo->usedMiB)) {
        pInfo->status = KEST_EXT_VOL_UNREADABLE;
    }
    return 0;
}
