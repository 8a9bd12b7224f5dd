/*
 * Fills one record for an external SATA disk: a fixed display name, a status, and the mount point,
 * file system, share and sizes of its first listed volume. KESTSATAGetVolInfo checks the disk,
 * reads the external mount lines and stops at the first one whose device belongs to the disk;
 * FindShare then looks for the share at that mount point. A disk with nothing mounted still
 * returns 0, with those volume fields left zeroed.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_share.h"
#include "mount_lines.h"
#include "mount_table.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"
#include "volume_facts.h"

namespace {

// The first eSATA share whose folder is the mount point or lies below it.
void FindShare(const std::string &mountPoint, KEST_EXT_VOL_INFO *info)
{
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> names(QLIBCSzListAlloc(BUFSIZ),
                                                                  QLIBCSzListFree);
    if (!names) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzListAlloc(BUFSIZ) failed");
        return;
    }
    // The smart pointer gives up the list for the call because KESTShareEnum gets the address of
    // the list pointer and may change it. The reset takes back whatever it left, before the error
    // check, so the failure path frees it too.
    PQLIBSZLIST list = names.release();
    int listed = KESTShareEnum(&list, KEST_SHARE_TYPE_ESATA);
    names.reset(list);
    if (listed < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareEnum failed.(%X)", QLIBCErrGet());
        return;
    }
    for (int i = 0; i < QLIBCSzListCount(names.get()); ++i) {
        const char *name = QLIBCSzListItem(names.get(), i);
        KESTSHARE *share = nullptr;
        if (KESTShareGet(name, &share) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTShareGet(%s) failed.(%X)", name, QLIBCErrGet());
            KESTShareFree(share);
            continue;
        }
        // The result is kept in a bool because the share is freed before the decision to return.
        bool below =
            kest::disks::PathIsAtOrBelow(share->szPath, mountPoint.c_str(), mountPoint.size());
        if (below) {
            snprintf(info->szShareName, sizeof info->szShareName, "%s", share->szName);
            snprintf(info->szSharePath, sizeof info->szSharePath, "%s", share->szPath);
        }
        KESTShareFree(share);
        if (below) {
            return;
        }
    }
}

}  // namespace

int KESTSATAGetVolInfo(const char *szDisk, KEST_EXT_VOL_INFO *pInfo)
{
    if (szDisk == nullptr || pInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(pInfo, 0, sizeof *pInfo);
    snprintf(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "%s", "External SATA Disk");
    if (!kest::disks::DiskIsReadable(szDisk)) {
        pInfo->status = KEST_EXT_VOL_UNREADABLE;
    }
    std::vector<kest::disks::ExtMountLine> lines;
    if (!kest::disks::ReadExtMountLines(&lines)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s. (errno = %d)", kest::disks::kMountTable, errno);
        return -1;
    }
    for (const kest::disks::ExtMountLine &line : lines) {
        int partNo = 0;
        if (!kest::disks::DeviceOfDisk(line.device, szDisk, &partNo)) {
            continue;
        }
        snprintf(pInfo->szMountPoint, sizeof pInfo->szMountPoint, "%s", line.mountPoint.c_str());
        snprintf(pInfo->szFsType, sizeof pInfo->szFsType, "%s",
                 kest::disks::ShownFsType(line.type).c_str());
        FindShare(line.mountPoint, pInfo);
        // Later checks overwrite earlier ones: a corrupt mark replaces the unreadable status from
        // the disk check, and failed sizes replace both.
        if (line.options.find("corrupt") != std::string::npos) {
            pInfo->status = KEST_EXT_VOL_CORRUPT;
        }
        if (!kest::disks::VolumeSizesMiB(line.mountPoint, &pInfo->totalMiB, &pInfo->usedMiB)) {
            pInfo->status = KEST_EXT_VOL_UNREADABLE;
        }
        break;
    }
    return 0;
}
