/*
 * Appends to the caller's list the mount points that pass a filter on name prefix and access, in
 * mount-table order. A null filter passes every entry.
 */
#include <cstring>

#include "kest_fs.h"
#include "mount_table.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

namespace {

bool Passes(const FS_PATH_FILTER *filter, const mntent *entry)
{
    if (filter == nullptr) {
        return true;
    }
    // A plain name prefix: "/volume" selects /volumeUSB1/usbshare as well.
    if (filter->szPrefix != nullptr &&
        strncmp(entry->mnt_dir, filter->szPrefix, strlen(filter->szPrefix)) != 0) {
        return false;
    }
    // A mask of 0 means that access does not matter; otherwise the mount's state must match a bit
    // that is set, so a read-write mount fails a mask of KEST_FS_FILTER_RO alone.
    if (filter->accessMask == 0) {
        return true;
    }
    return (kest::disks::MountIsReadOnly(entry) && (filter->accessMask & KEST_FS_FILTER_RO)) ||
           (kest::disks::MountIsReadWrite(entry) && (filter->accessMask & KEST_FS_FILTER_RW));
}

}  // namespace

int KESTFSPathEnum(const FS_PATH_FILTER *pFilter, PQLIBSZLIST *ppList)
{
    // The list must already be allocated. It stays the caller's to free, also after a failure,
    // when it may hold part of the entries.
    if (ppList == nullptr || *ppList == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::disks::MountTable table;
    if (!table.IsOpen()) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    while (const mntent *entry = table.Next()) {
        if (Passes(pFilter, entry) && QLIBCSzListPush(ppList, entry->mnt_dir) < 0) {
            return -1;
        }
    }
    return 0;
}
