#include <cstring>

#include "kest_disk.h"
#include "kest_lvm.h"
#include "lvm_pv_remove_on.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// A physical volume whose removal keeps failing must not keep us forever.
constexpr int kMaxPasses = 10;

// On a disk, and on one of the list when there is one.
bool OnDisk(const char *device, const QLIBSZLIST *disks)
{
    DISK_PORT_TYPE port = KESTExternalDiskPortCheck(device);
    if (port < DISK_PORT_TYPE_INTERNAL || port > DISK_PORT_TYPE_USB) {
        return false;
    }
    char disk[32];
    return disks == nullptr || (KESTDiskPartitionNumRemove(device, disk, sizeof disk) == 0 &&
                                QLIBCSzListFind(disks, disk) >= 0);
}

// One scan, and with `remove` the removal of what it found: the physical
// volumes on disks it found, or -1.
int Pass(bool remove, const QLIBSZLIST *disks)
{
    LVM_PV_SB_LIST *list = nullptr;
    if (KESTLvmPvscan() != 0 || KESTLvmPvSbEnum(&list) < 0) {
        return -1;
    }
    int found = 0;
    for (const LVM_PV_SB_LIST *node = list; node != nullptr; node = node->pNext) {
        const LVM_PV_SB *pv = node->pPvSb;
        if (pv == nullptr || !OnDisk(pv->szPvName, disks)) {
            continue;
        }
        found += 1;
        if (!remove) {
            continue;
        }
        if (strncmp(pv->szVgPath, "/dev/vg", 7) == 0) {
            KESTLvmRemove(pv->szVgPath, nullptr);
        }
        KESTLvmPvRemove(pv->szPvName);
    }
    KESTLvmPvSbListFree(list);
    return found;
}

}  // namespace

int kest::storage::PvRemoveAllOn(const QLIBSZLIST *pDisks)
{
    for (int pass = 0; pass <= kMaxPasses; ++pass) {
        int found = Pass(pass < kMaxPasses, pDisks);
        if (found <= 0) {
            return found;
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d physical volumes are left on disks after %d passes", kMaxPasses);
    QLIB_ERR_SET(QLIB_ERR_OPERATION);
    return -1;
}

int KESTLvmPvRemoveAllOnDisks(void)
{
    return kest::storage::PvRemoveAllOn(nullptr);
}
