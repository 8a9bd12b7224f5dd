#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fs_kinds.h"
#include "kest_fs.h"
#include "mount_table.h"
#include "plat_statfs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

static_assert(sizeof(FS_INFO) == 536, "FS_INFO layout");
static_assert(offsetof(FS_INFO, szDevice) == 256 && offsetof(FS_INFO, ullAvail) == 512 &&
                  offsetof(FS_INFO, ullTotal) == 520 && offsetof(FS_INFO, access) == 528 &&
                  offsetof(FS_INFO, fsId) == 532,
              "FS_INFO layout");

namespace {

void FreeAll(FS_INFO **slots, int count)
{
    for (int i = 0; i < count; ++i) {
        FSInfoFree(slots[i]);
    }
    free(slots);
}

// The list index equal to mountPoint, searching from `from` and wrapping
// round once: a list in mount-table order matches at the first comparison.
int FindSlot(const QLIBSZLIST *list, int count, int from, const char *mountPoint)
{
    for (int step = 0; step < count; ++step) {
        int index = (from + step) % count;
        if (strcmp(QLIBCSzListItem(list, index), mountPoint) == 0) {
            return index;
        }
    }
    return -1;
}

// Fills a record from the mount entry and statfs; false when the file system
// cannot be asked or is of no kind we number.
bool Describe(FS_INFO *info, const char *mountPoint, const mntent *entry)
{
    snprintf(info->szMountPoint, sizeof info->szMountPoint, "%s", mountPoint);
    snprintf(info->szDevice, sizeof info->szDevice, "%s", entry->mnt_fsname);
    info->access = kest::disks::MountIsReadOnly(entry) ? KEST_FS_ACCESS_RO : KEST_FS_ACCESS_RW;
    struct statfs st;
    if (PlatStatfs(mountPoint, &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to statfs %s", mountPoint);
        return false;
    }
    uint64_t blockSize = static_cast<uint64_t>(st.f_bsize);
    info->ullAvail = blockSize * static_cast<uint64_t>(st.f_bavail);
    info->ullTotal = blockSize * static_cast<uint64_t>(st.f_blocks);
    info->fsId = strcmp(entry->mnt_type, "ext4") == 0
                     ? KEST_FS_EXT4
                     : kest::disks::FSIdFromMagic(PlatStatfsMagic(&st));
    return info->fsId != KEST_FS_UNKNOWN;
}

}  // namespace

void FSInfoFree(FS_INFO *pInfo)
{
    free(pInfo);
}

int FSInfoGetAll(const QLIBSZLIST *pMountPoints, FS_INFO ***prgpFSInfo)
{
    if (pMountPoints == nullptr || prgpFSInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d null input found in FSInfoGetAll()");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *prgpFSInfo = nullptr;
    kest::disks::MountTable table;
    if (!table.IsOpen()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    int count = QLIBCSzListCount(pMountPoints);
    // One slot at least, so that an empty list still gets an array to free.
    FS_INFO **slots = static_cast<FS_INFO **>(calloc(count > 0 ? count : 1, sizeof *slots));
    if (slots == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc for FS_INFO pointer array");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int last = 0;
    while (const mntent *entry = table.Next()) {
        int index = FindSlot(pMountPoints, count, last, entry->mnt_dir);
        if (index < 0) {
            continue;
        }
        last = index;
        // A later mount at the same place hides the earlier one.
        FSInfoFree(slots[index]);
        slots[index] = static_cast<FS_INFO *>(calloc(1, sizeof(FS_INFO)));
        if (slots[index] == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc for %s", entry->mnt_dir);
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            FreeAll(slots, count);
            return -1;
        }
        if (!Describe(slots[index], QLIBCSzListItem(pMountPoints, index), entry)) {
            FSInfoFree(slots[index]);
            slots[index] = nullptr;
        }
    }
    int records = 0;
    for (int i = 0; i < count; ++i) {
        records += slots[i] != nullptr ? 1 : 0;
    }
    *prgpFSInfo = slots;
    return records;
}
