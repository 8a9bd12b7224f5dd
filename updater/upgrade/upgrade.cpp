// The firmware upgrade from start to end: its steps, their failures and the roll-back.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "boot-flash/backup_folder.h"
#include "path_parts.h"
#include "plat_flash_buffer.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_analyze.h"
#include "updt_boot.h"
#include "updt_data_stage.h"
#include "updt_flash.h"
#include "updt_message.h"
#include "updt_patch.h"
#include "updt_report.h"
#include "updt_upgrade.h"
#include "updt_version.h"
#include "updt_volume.h"
#include "updt_workdir.h"

namespace {

// The steps of the road that can fail.
enum class Step {
    OpenDirectory,
    ChangeDirectory,
    Analysis,
    FlashBuffer,
    BootScript,
    BootFlash,
    BootPartition,
    DataStage,
    MigrationVersion,
};

// Where a failed step goes on. Report: nothing was taken yet. Release: the
// boot images were not written, so there is nothing to roll back and
// "b@ckup" stays. CleanUp: the boot images may have been written, as after
// a finished run: a failure rolls them back, and "b@ckup" goes unless it is
// the only copy of the old flash.
enum class Then { Report, Release, CleanUp };

// A row for every case of the step, and the step's own code as the run's
// result.
constexpr int kAny = -1;
constexpr int kStepsCode = -1;

struct Route {
    Step step;
    int which;    // the boot flash's code, the boot partition's failed step, or kAny
    int result;   // the run's result, or kStepsCode
    char letter;  // the stage letter the last progress line carries
    Then then;
};

// Every failure of an upgrade, in road order (the first row that fits is
// taken): the one place that decides a failure's result, its stage letter
// and whether the boot images are rolled back.
constexpr Route kRoutes[] = {
    {Step::OpenDirectory, kAny, UPDT_ERR_OPEN_CWD, 'A', Then::Report},
    {Step::ChangeDirectory, kAny, UPDT_ERR_CHDIR_WORKDIR, 'A', Then::Release},
    {Step::Analysis, kAny, kStepsCode, 'A', Then::Release},
    {Step::FlashBuffer, kAny, UPDT_ERR_MEMORY, 'A', Then::Release},
    {Step::BootScript, kAny, UPDT_ERR_PLAN_BOOTMEDIA, 'P', Then::Release},
    // The flash was written, or partly.
    {Step::BootFlash, UPDT_ERR_UPDATE, kStepsCode, 'P', Then::CleanUp},
    // Nothing written yet: the directory not read (18) or no memory for it
    // (21), no plan (19), no backup (15).
    {Step::BootFlash, kAny, kStepsCode, 'P', Then::Release},
    // New images that do not verify: the saved ones go back.
    {Step::BootPartition, KEST_BOOT_STEP_VERIFY, kStepsCode, 'P', Then::CleanUp},
    // Not taken (21), an image missing (19), no backup (15), a failed
    // install whose saved images are back already (16), or not taken again
    // for the verification (21), when the saved images cannot be put back.
    {Step::BootPartition, kAny, kStepsCode, 'P', Then::Release},
    {Step::DataStage, kAny, UPDT_ERR_DATA_STAGE, 'C', Then::CleanUp},
    // The migration cannot be walked; the upgrade itself is done.
    {Step::MigrationVersion, kAny, UPDT_OK, 'C', Then::CleanUp},
};

const Route *RouteOf(Step step, int which)
{
    for (const Route &route : kRoutes) {
        if (route.step == step && (route.which == kAny || route.which == which)) {
            return &route;
        }
    }
    return nullptr;
}

constexpr const char *kRebootMessage = "Please reboot the system and upgrade immediately.";
constexpr int kNoFlashBufferCall = ENOSYS;

class Road {
public:
    explicit Road(const UPDT_UPGRADE_RUN &run) : run_(run) {}

    int Run()
    {
        if (run_.szVolume != nullptr && run_.szVolume != gszVolume) {
            snprintf(gszVolume, sizeof gszVolume, "%s", run_.szVolume);
        }
        ChooseVariant();
        Then then;
        savedDir_ = open(".", O_RDONLY | O_CLOEXEC);
        if (savedDir_ < 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to open current directory. errno=%d, %s", error,
                     strerror(error));
            then = Fail(Step::OpenDirectory, kAny, 0);
        } else {
            then = Walk();
        }
        if (then == Then::CleanUp) {
            CleanUp();
        }
        if (then != Then::Report) {
            Release();
        }
        return Report();
    }

private:
    void ChooseVariant()
    {
        memset(gPatchInfo, 0, sizeof gPatchInfo);
        if (run_.fUSBBoot) {
            memcpy(gPatchInfo, gKestBootPatchInfo, sizeof gKestBootPatchInfo);
            gPatchCount = KEST_BOOT_PATCH_COUNT;
            QLIB_LOG(LOG_ERR, "%s:%d The KestBoot partitions exist.");
        } else {
            gszDevMtdPartition = "/dev/mtd5";
            memcpy(gPatchInfo, gFlashPatchTable, sizeof gFlashPatchTable);
            gPartDevice = gFlashPartDevice;
            gPatchCount = UPDT_FLASH_PATCH_COUNT;
            QLIB_LOG(LOG_ERR, "%s:%d This is junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
        }
    }

    // Records the failure of a step (which: the case of it the routes tell
    // apart, code: its result code) and says where the road goes on.
    Then Fail(Step step, int which, int code)
    {
        const Route *route = RouteOf(step, which);
        if (route == nullptr) {
            // A code this road does not know: nothing is rolled back on a guess.
            result_ = code != 0 ? code : UPDT_ERR_UPDATE;
            return Then::Release;
        }
        result_ = route->result == kStepsCode ? code : route->result;
        letter_ = route->letter;
        return route->then;
    }

    // From the work directory to the success message: the analysis, the flash
    // buffer, the boot script, the boot partition or flash, the staged data and
    // the settings migration; the first step to fail says where the road goes on.
    Then Walk()
    {
        if (!EnterWorkDir()) {
            return Fail(Step::ChangeDirectory, kAny, 0);
        }
        UPDTSetProgress('A', 10);
        if (!run_.fRepair && !run_.fGroupUpdate) {
            int code = UPDTAnalyze(run_.fNetInstall, &package_);
            if (code != 0) {
                const char *key = UPDTResultKey(code);
                QLIB_LOG(LOG_ERR, "%s:%d fail to analyze, error = %d, %s", code, key ? key : "");
                return Fail(Step::Analysis, kAny, code);
            }
            UPDTSetProgress('A', 100);
        }
        if (PlatFlashBuffer(1) == 0) {
            bufferAllocated_ = true;
        } else {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to malloc mtd driver buffer, error = %d, %s", error,
                     strerror(error));
            if (error != kNoFlashBufferCall) {
                UPDTSetMessage(kRebootMessage);
                return Fail(Step::FlashBuffer, kAny, 0);
            }
        }

        letter_ = 'P';
        UPDTSetProgress('P', 0);
        if (KESTRedBootUpdCheckAndApply() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to check if the uboot update is needed");
            return Fail(Step::BootScript, kAny, 0);
        }
        if (run_.fUSBBoot) {
            KEST_BOOT_STEP failed = KEST_BOOT_STEP_NONE;
            int code = UPDTPatchBootPartition(run_.fGroupUpdate, run_.fRepair, &failed);
            if (code != 0) {
                return Fail(Step::BootPartition, failed, code);
            }
        } else {
            int code = UPDTPatchBootFlash(run_.fGroupUpdate, &fis_, &fisCount_);
            if (code != 0) {
                return Fail(Step::BootFlash, code, code);
            }
            kest::updater::MarkBackupSuperseded();
        }

        letter_ = 'C';
        UPDTSetProgress('C', 0);
        if (!run_.fRepair && !run_.fGroupUpdate &&
            UPDTStageData(gszWorkDir, gszVolume, package_.extractSize, package_.packageExtractSize,
                          package_.indexdbExtractSize, run_.fForceDecompress) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to move/extract hda1 and packages!!");
            return Fail(Step::DataStage, kAny, 0);
        }
        if (!run_.fNetInstall && !run_.fGroupUpdate) {
            int migrated = run_.pfnMigrate();
            if (migrated < 0) {
                return Fail(Step::MigrationVersion, kAny, 0);
            }
            if (migrated > 0) {
                QLIB_LOG(LOG_ERR, "%s:%d faile to do config update");
            }
        }

        UPDTSetProgress('C', 100);
        UPDTSetProgress('R', 0);
        letter_ = 'R';
        QLIB_LOG(LOG_ERR, "%s:%d Congratulation!! The update has been completed!!");
        UPDTLogAppend("Congratulation!! The update has been completed!!");
        return Then::CleanUp;
    }

    // The package directory is the program's own directory, or "upd@te" on
    // the target volume for a program started by its bare name.
    bool EnterWorkDir()
    {
        const char *program = run_.szProgram ? run_.szProgram : "";
        const int length = strchr(program, '/') == nullptr
                               ? snprintf(gszWorkDir, sizeof gszWorkDir, "%s/upd@te", gszVolume)
                               : snprintf(gszWorkDir, sizeof gszWorkDir, "%s",
                                          kest::base::PathFolder(program).c_str());
        if (length < 0 || length >= static_cast<int>(sizeof gszWorkDir)) {
            // A path cut short would name another directory.
            errno = ENAMETOOLONG;
        } else if (chdir(gszWorkDir) == 0 && getcwd(gszWorkDir, sizeof gszWorkDir) != nullptr) {
            return true;
        }
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d fail to chdir, errno = %d, %s", error, strerror(error));
        return false;
    }

    // After the boot media may have been written, on success too.
    void CleanUp()
    {
        // Written in full, or back as they were: only then may the copy of
        // the old flash go.
        bool settled = result_ == 0;
        if (result_ != 0 && !run_.fGroupUpdate) {
            QLIB_LOG(LOG_ERR, "%s:%d put the old boot images back");
            settled = run_.fUSBBoot ? RestoreBootPartition() : RollBackBootFlash();
        }
        const std::string backup = kest::updater::BackupFolder();
        std::vector<FIS_DIR_ENTRY> kept;
        if (!settled && kest::updater::ReadCompleteBackup(kept)) {
            QLIB_LOG(LOG_ERR, "%s:%d the old boot flash is kept in %s", backup.c_str());
            return;
        }
        int status = QLIBCProcExec("/bin/rm", "-rf", backup.c_str(), nullptr, nullptr);
        if (status != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to remove %s [%d]", backup.c_str(), status);
        }
    }

    bool RollBackBootFlash()
    {
        // Again the only copy of the flash as it was, from the first write
        // back on.
        const std::string backup = kest::updater::BackupFolder();
        if (access(backup.c_str(), F_OK) == 0 && fis_ != nullptr &&
            !kest::updater::MarkBackupComplete(fis_, fisCount_)) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d the old flash is not written back: %s cannot be marked complete",
                     backup.c_str());
            return false;
        }
        if (UPDTRollBack(fis_, fisCount_) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d UPDTRollBack() fail");
            return false;
        }
        return true;
    }

    // The images this run installed would start a new kernel over the old
    // system: the ones it saved go back.
    bool RestoreBootPartition()
    {
        if (KESTBootPartitionUnlock() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to unlock boot partition");
            return false;
        }
        int restored = KESTBootRestorePatch();
        KESTBootPartitionLock();
        if (restored != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to restore the boot images");
            return false;
        }
        return true;
    }

    void Release()
    {
        if (bufferAllocated_ && PlatFlashBuffer(0) != 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to malloc mtd driver buffer, error = %d, %s", error,
                     strerror(error));
            if (error != kNoFlashBufferCall) {
                result_ = UPDT_ERR_MEMORY;
                UPDTSetMessage(kRebootMessage);
            }
        }
        free(fis_);
        fis_ = nullptr;
        if (fchdir(savedDir_) != 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to return to the starting directory, errno = %d, %s",
                     error, strerror(error));
            result_ = UPDT_ERR_RETURN_CWD;
        }
        close(savedDir_);
    }

    int Report()
    {
        if (result_ == 0) {
            UPDTSetProgress(letter_, 0);
            return 0;
        }
        char text[64];
        snprintf(text, sizeof text, "Failed to accomplish the update! (errno = %d)", result_);
        QLIB_LOG(LOG_ERR, "%s:%d %s", text);
        UPDTLogAppend(text);
        UPDTSetProgress(letter_, -result_);
        return result_;
    }

    const UPDT_UPGRADE_RUN &run_;
    int result_ = 0;
    char letter_ = 'A';
    int savedDir_ = -1;
    bool bufferAllocated_ = false;
    FIS_DIR_ENTRY *fis_ = nullptr;
    int fisCount_ = 0;
    UPDT_VERSION_INFO package_{};
};

}  // namespace

int UPDTUpgrade(const UPDT_UPGRADE_RUN *pRun)
{
    QLIB_ARG_CHECK(nullptr != pRun, 0, -1);
    return Road(*pRun).Run();
}
