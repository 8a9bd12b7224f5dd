// Listing the mounted volumes of the classes asked: eSATA, USB and internal.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/types.h>

#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_usb.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"
#include "volinfo_node.h"
#include "volume_facts.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// External nodes go in front: the last one made comes first.
class ExternalNodes {
public:
    // Takes over an existing list, which may be null; it stays as the tail behind the nodes added
    // later.
    explicit ExternalNodes(KESTVOLINFOLIST *list) : head_(list) {}
    // Hands the head to the caller, who then owns the nodes: there is no destructor that frees
    // them.
    KESTVOLINFOLIST *Release() { return head_; }

    // A new zeroed node put in front, or null (logged).
    KESTVOLINFOLIST *Add(bool logSize)
    {
        // The zeroes matter, as fields that are not set later, such as the number of an eSATA
        // volume, keep them.
        auto *node = static_cast<KESTVOLINFOLIST *>(calloc(1, sizeof(KESTVOLINFOLIST)));
        if (node == nullptr) {
            if (logSize) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to malloc KESTVOLINFOLIST (%zd)",
                         static_cast<ssize_t>(sizeof(KESTVOLINFOLIST)));
            } else {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to malloc KESTVOLINFOLIST");
            }
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        node->pNext = head_;
        head_ = node;
        return node;
    }
    // Drops the node in front (made by the last Add).
    void DropFirst()
    {
        // Valid only after an Add that succeeded, since the head is followed without a null check.
        // A second call would take off an older node.
        KESTVOLINFOLIST *node = head_;
        head_ = node->pNext;
        free(node);
    }

private:
    KESTVOLINFOLIST *head_;
};

using Report = std::unique_ptr<KEST_VOL_PARTS_INFO, decltype(&free)>;

// The report is zeroed and frees itself; the pointer is null when memory runs out, which callers
// must check.
Report NewReport()
{
    return Report(static_cast<KEST_VOL_PARTS_INFO *>(calloc(1, sizeof(KEST_VOL_PARTS_INFO))), free);
}

bool IsBackupDisk(const char *disk)
{
    int fsId = 0;
    return kest::disks::IsBackupDisk(disk, &fsId);
}

// The mounted file system at a mount point: 1 with its record, 0 none, -1.
int MountedAt(const char *mountPoint, FS_INFO **info)
{
    *info = nullptr;
    int found = FSInfoGet(mountPoint, info);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to FSInfoGet (%s)", mountPoint);
        return -1;
    }
    // A count of 0 and a missing record are treated alike. The pointer is reset so that the caller
    // has nothing to free unless 1 is returned.
    if (found == 0 || *info == nullptr) {
        FSInfoFree(*info);
        *info = nullptr;
        return 0;
    }
    return 1;
}

// Number and class of a node's mount point: false (logged) when it is none.
bool ParseMountPoint(const char *mountPoint, KESTVOLINFOLIST *node)
{
    KEST_VOLUME_NUM volume;
    // A result below 1 means that the path is no volume path. The node is then left unchanged, and
    // the callers take it off the list again.
    if (KESTVolumePathNumParse(mountPoint, &volume) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to check volume type: path = %s, errno=0x%X\n", mountPoint,
                 QLIBCErrGet());
        return false;
    }
    node->number = volume.number;
    node->type = volume.type;
    return true;
}

// usedMiB must not exceed totalMiB, or the unsigned difference wraps round. A total of 100 MiB
// with 60 used leaves 40 * 1048576 = 41943040 free bytes.
void SetSizes(KESTVOLINFOLIST *node, uint64_t totalMiB, uint64_t usedMiB)
{
    node->totalBytes = totalMiB * kMiB;
    node->freeBytes = (totalMiB - usedMiB) * kMiB;
}

// One node per reported partition that is mounted, until one fails.
void AddPartitionNodes(const char *disk, const KEST_VOL_PARTS_INFO &report, ExternalNodes &nodes)
{
    // Readiness belongs to the disk, so it is asked once for all its partitions.
    const bool ready = KESTUSBDiskIsReady(disk) == 1;
    for (int i = 0; i < report.count; ++i) {
        const KEST_VOL_PART &part = report.partitions[i];
        FS_INFO *info = nullptr;
        int mounted = MountedAt(part.szMountPoint, &info);
        // A failed lookup ends this disk's partitions, but nodes already added stay in the list. A
        // partition that is merely not mounted is skipped.
        if (mounted < 0) {
            return;
        }
        if (mounted == 0) {
            continue;
        }
        // Takes over the record so that it is freed on every way out of this pass of the loop.
        std::unique_ptr<FS_INFO, decltype(&FSInfoFree)> held(info, FSInfoFree);
        KESTVOLINFOLIST *node = nodes.Add(true);
        if (node == nullptr) {
            return;
        }
        if (!ParseMountPoint(part.szMountPoint, node)) {
            nodes.DropFirst();
            return;
        }
        // Unlike a mount point that cannot be parsed, missing texts cost only this one partition.
        if (!kest::disks::SetNodeTexts(node, part.szMountPoint, disk)) {
            nodes.DropFirst();
            continue;
        }
        node->fsId = info->fsId;
        SetSizes(node, part.totalMiB, part.usedMiB);
        node->mounted = part.mounted;
        // Writable starts out as the mounted flag and can only be taken away below: by a bad
        // status, a disk that is not ready or a read-only mount.
        node->writable = part.mounted;
        if (part.status == KEST_EXT_VOL_CORRUPT || part.status == KEST_EXT_VOL_UNREADABLE ||
            !ready || info->access == KEST_FS_ACCESS_RO) {
            node->writable = 0;
        }
    }
}

// The node of a disk reported without partitions, from its volume record.
// 1 made, 0 nothing mounted there, -1 a failure that ends the disk's kind.
int AddVolumeNode(const char *disk, const KEST_EXT_VOL_INFO &volume, int type, bool logSize,
                  ExternalNodes &nodes)
{
    FS_INFO *info = nullptr;
    int mounted = MountedAt(volume.szMountPoint, &info);
    // The codes of MountedAt match this function's own, so 0 and -1 pass straight through.
    if (mounted <= 0) {
        return mounted;
    }
    std::unique_ptr<FS_INFO, decltype(&FSInfoFree)> held(info, FSInfoFree);
    KESTVOLINFOLIST *node = nodes.Add(logSize);
    if (node == nullptr) {
        return -1;
    }
    // USB volumes take number and class from the mount point, and a path that does not parse is a
    // failure. For eSATA the class is already known, and the path is not parsed.
    if (type == KEST_VOLUME_USB) {
        if (!ParseMountPoint(volume.szMountPoint, node)) {
            nodes.DropFirst();
            return -1;
        }
    } else {
        node->type = type;
    }
    // Returns 0, not -1, so that the caller goes on to the next disk.
    if (!kest::disks::SetNodeTexts(node, volume.szMountPoint, disk)) {
        nodes.DropFirst();
        return 0;
    }
    node->fsId = info->fsId;
    node->mounted = 1;
    SetSizes(node, volume.totalMiB, volume.usedMiB);
    // Corrupt counts as damaged for both kinds. For USB the disk's size is asked anew and an
    // unreadable status alone does not count; for eSATA that status is what counts.
    bool damaged = volume.status == KEST_EXT_VOL_CORRUPT;
    if (type == KEST_VOLUME_USB) {
        uint64_t sizeMiB = 0;
        damaged = damaged || KESTDiskUSBGetInfo(disk, &sizeMiB) != 0;
    } else {
        damaged = damaged || volume.status == KEST_EXT_VOL_UNREADABLE;
    }
    node->writable =
        damaged || KESTUSBDiskIsReady(disk) != 1 || info->access == KEST_FS_ACCESS_RO ? 0 : 1;
    return 1;
}

void AddUsbVolumes(ExternalNodes &nodes)
{
    int needed = 0;
    // The first call passes no buffer and only learns the size needed; the second one below fills
    // the table.
    if (KESTUSBDevEnum(KEST_USB_DEV_DISK, nullptr, 0, &needed) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum USB device.");
        return;
    }
    if (needed == 0) {
        return;
    }
    // needed is a size in bytes, not a number of disks, so it goes to calloc unmultiplied.
    std::unique_ptr<char *, decltype(&free)> table(
        static_cast<char **>(calloc(1, static_cast<size_t>(needed))), free);
    if (!table) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc(%d).", needed);
        return;
    }
    int count = KESTUSBDevEnum(KEST_USB_DEV_DISK, table.get(), needed, &needed);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum USB device.");
        return;
    }
    // One report serves all the disks; its contents are valid only until the next disk is asked
    // for.
    Report report = NewReport();
    if (!report) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const char *disk = table.get()[i];
        KEST_USB_DEV_INFO device;
        KEST_EXT_VOL_INFO volume;
        if (KESTUSBDevGetInfo(disk, &device) != 0) {
            continue;
        }
        if (KESTDiskUSBDevGetVolInfo(disk, &volume) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get USB volume info.");
            continue;
        }
        // Backup disks are left out of the list, and the test stands first so that no partition
        // report is made for them.
        if (IsBackupDisk(disk) || KESTVolumePartsInfoGetByDev(disk, report.get(), 1) != 0) {
            continue;
        }
        // With partitions reported, each mounted one gets its own node. Without any, the volume
        // record fetched above supplies a single node, and a failure there ends the USB listing; a
        // failure among partitions ends only that disk's.
        if (report->count > 0) {
            AddPartitionNodes(disk, *report, nodes);
        } else if (AddVolumeNode(disk, volume, KEST_VOLUME_USB, true, nodes) < 0) {
            return;
        }
    }
}

void AddSataVolumes(ExternalNodes &nodes)
{
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> disks(QLIBCSzListAlloc(512),
                                                                  QLIBCSzListFree);
    if (!disks) {
        return;
    }
    // The call gets the address of the list pointer and may replace it, so the holder gives up
    // ownership for that time.
    PQLIBSZLIST list = disks.release();
    int listed = KESTExternalDiskPortEnum(DISK_PORT_TYPE_ESATA, &list);
    // The list is taken back before the result is checked, so that it is freed on the failure path
    // too.
    disks.reset(list);
    if (listed < 0) {
        return;
    }
    // Older models name their only eSATA disk so.
    if (QLIBCSzListCount(disks.get()) == 0) {
        // Pushing may move the list as well, hence the same release and reset around it.
        list = disks.release();
        int pushed = QLIBCSzListPush(&list, "hdc");
        disks.reset(list);
        if (pushed < 0) {
            return;
        }
    }
    Report report = NewReport();
    if (!report) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return;
    }
    for (int i = 0; i < QLIBCSzListCount(disks.get()); ++i) {
        const char *disk = QLIBCSzListItem(disks.get(), i);
        KEST_EXT_VOL_INFO volume;
        // A disk whose volume record cannot be had is passed over, and the ones after it are still
        // tried.
        if (KESTSATAGetVolInfo(disk, &volume) != 0) {
            continue;
        }
        // A backup disk or one with nothing mounted must not hide the disks
        // after it.
        if (IsBackupDisk(disk) || KESTVolumePartsInfoGetByDev(disk, report.get(), 0) != 0) {
            continue;
        }
        if (report->count > 0) {
            // The eSATA class is handed over as it is, and a -1 stops the remaining eSATA disks.
            // Nodes made so far stay in the list.
            AddPartitionNodes(disk, *report, nodes);
        } else if (AddVolumeNode(disk, volume, KEST_VOLUME_SATA, false, nodes) < 0) {
            return;
        }
    }
}

}  // namespace

// Builds one list from the classes in the mask, which the caller then owns. External nodes are put
// in front, so with all classes asked the eSATA volumes come first, then USB, then internal.
// Failures within an external class are not returned: the list simply holds what could be
// gathered, and null means that nothing was.
KESTVOLINFOLIST *KESTMountVolAllEnum(KESTVOLINFOLIST *, int classMask)
{
    // A mask of 0 does not mean nothing; it asks for the internal volumes.
    if (classMask == 0) {
        classMask = KEST_VOLUME_INTERNAL;
    }
    KESTVOLINFOLIST *list = nullptr;
    if (classMask & (KEST_VOLUME_INTERNAL | KEST_VOLUME_INTERNAL_X)) {
        list = KESTMountVolInfoEnum(nullptr);
    }
    // The internal list must be complete before this point, as it becomes the tail that the
    // external nodes are linked to.
    ExternalNodes nodes(list);
    if (classMask & KEST_VOLUME_USB) {
        AddUsbVolumes(nodes);
    }
    // The eSATA check is made only when that class is asked for, and any answer other than 1 skips
    // it.
    if ((classMask & KEST_VOLUME_SATA) && KESTSATADevEnum() == 1) {
        AddSataVolumes(nodes);
    }
    return nodes.Release();
}
