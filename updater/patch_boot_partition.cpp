#include "boot_state.h"
#include "qlib_log.h"
#include "updt_report.h"

namespace {

constexpr int kRounds = 5;
constexpr unsigned int kSettleSeconds = 5;

// Every way out after a successful take gives the partition back.
int GiveBack(int result)
{
    KESTBootPartitionLock();
    return result;
}

}  // namespace

int UPDTPatchBootPartition(int fGroupUpdate, int fRepair)
{
    if (KESTBootPartitionUnlock() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to unlock boot partition");
        return UPDT_ERR_BOOTMEDIA_ACCESS;
    }
    UPDTSetProgress('P', 10);
    if (KESTBootInitPatch() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to initialize patch info");
        return GiveBack(UPDT_ERR_PLAN_BOOTMEDIA);
    }
    UPDTSetProgress('P', 30);
    if (!fGroupUpdate && KESTBootBackupPatch() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to backup images");
        return GiveBack(UPDT_ERR_BACKUP_BOOTMEDIA);
    }
    UPDTSetProgress('P', 40);
    for (int round = 0;;) {
        if (KESTBootInstallPatch(fRepair) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to install images");
            KESTBootRestorePatch();
            return GiveBack(UPDT_ERR_BOOTMEDIA_SPACE);
        }
        UPDTSetProgress('P', 60);
        if (fRepair) {
            break;
        }
        // What was written is read back only after the partition has been
        // unmounted and mounted again: from the medium, not from the cache.
        KESTBootPartitionLock();
        gKestBootOps.sleep(kSettleSeconds);
        if (KESTBootPartitionUnlock() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to unlock boot partition");
            return UPDT_ERR_BOOTMEDIA_ACCESS;
        }
        if (KESTBootVerifyPatch() == 0) {
            break;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to verify images, retry %d", round);
        // An exhausted verification leaves the new images: this variant has
        // no rollback.
        if (fGroupUpdate || ++round >= kRounds) {
            return GiveBack(UPDT_ERR_BOOTMEDIA_ACCESS);
        }
    }
    UPDTSetProgress('P', 70);
    KESTBootPartitionLock();
    UPDTSetProgress('P', 80);
    UPDTSetProgress('P', 100);
    return 0;
}
