#include "boot_restore_mark.h"
#include "boot_state.h"
#include "core_clock.h"
#include "qlib_log.h"
#include "updt_report.h"

namespace {

constexpr int kRounds = 5;
constexpr unsigned int kSettleSeconds = 5;

}  // namespace

int UPDTPatchBootPartition(int fGroupUpdate, int fRepair, KEST_BOOT_STEP *pFailed)
{
    KEST_BOOT_STEP unused;
    KEST_BOOT_STEP &failed = pFailed != nullptr ? *pFailed : unused;
    failed = KEST_BOOT_STEP_NONE;
    // Every way out after a successful take gives the partition back.
    auto giveBack = [&failed](KEST_BOOT_STEP step, int result) {
        KESTBootPartitionLock();
        failed = step;
        return result;
    };
    if (KESTBootPartitionUnlock() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to unlock boot partition");
        failed = KEST_BOOT_STEP_TAKE;
        return UPDT_ERR_BOOTMEDIA_ACCESS;
    }
    UPDTSetProgress('P', 10);
    // A run cut while it wrote the partition left a mixed or cut set: the
    // saved one goes back before anything is saved anew from it.
    if (KESTBootRecoverPatch() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to put back the images of an interrupted upgrade");
        return giveBack(KEST_BOOT_STEP_BACKUP, UPDT_ERR_BACKUP_BOOTMEDIA);
    }
    if (KESTBootInitPatch() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to initialize patch info");
        return giveBack(KEST_BOOT_STEP_PLAN, UPDT_ERR_PLAN_BOOTMEDIA);
    }
    UPDTSetProgress('P', 30);
    if (!fGroupUpdate && KESTBootBackupPatch() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to backup images");
        return giveBack(KEST_BOOT_STEP_BACKUP, UPDT_ERR_BACKUP_BOOTMEDIA);
    }
    UPDTSetProgress('P', 40);
    for (int round = 0;;) {
        if (KESTBootInstallPatch(fRepair) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to install images");
            KESTBootRestorePatch();
            return giveBack(KEST_BOOT_STEP_INSTALL, UPDT_ERR_BOOTMEDIA_SPACE);
        }
        UPDTSetProgress('P', 60);
        if (fRepair) {
            break;
        }
        // What was written is read back only after the partition has been
        // unmounted and mounted again: from the medium, not from the cache.
        KESTBootPartitionLock();
        kest::core::PauseSeconds(kSettleSeconds);
        if (KESTBootPartitionUnlock() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to unlock boot partition");
            failed = KEST_BOOT_STEP_RETAKE;
            return UPDT_ERR_BOOTMEDIA_ACCESS;
        }
        if (KESTBootVerifyPatch() == 0) {
            break;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to verify images, retry %d", round);
        // The new images stay for the caller, which puts the saved ones back
        // (a group update keeps them): until then the saved set is named, so
        // that a cut leaves it for the next run to put back.
        if (!fGroupUpdate && updt::boot::gBackedUp && updt::boot::Restorable()) {
            updt::boot::MarkForRestore();
        }
        if (fGroupUpdate || ++round >= kRounds) {
            return giveBack(KEST_BOOT_STEP_VERIFY, UPDT_ERR_BOOTMEDIA_ACCESS);
        }
    }
    UPDTSetProgress('P', 70);
    KESTBootPartitionLock();
    UPDTSetProgress('P', 80);
    UPDTSetProgress('P', 100);
    return 0;
}
