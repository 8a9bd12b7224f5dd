#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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
// boot images were not written, so there is nothing to roll back and "b@ckup"
// stays. Rollback: the boot images may have been written; they are rolled
// back and "b@ckup" is removed, as after a finished run.
enum class Then { Report, Release, Rollback };

// A row for every code the step returns, and the step's own code as the
// run's result.
constexpr int kAnyCode = -1;
constexpr int kStepsCode = -1;

struct Route {
    Step step;
    int code;     // the step's code this row is for, or kAnyCode
    int result;   // the run's result, or kStepsCode
    char letter;  // the stage letter the last progress line carries
    Then then;
};

// Every failure of an upgrade, in road order: the one place that decides a
// failure's result, its stage letter and whether the boot images are rolled
// back.
constexpr Route kRoutes[] = {
    {Step::OpenDirectory, kAnyCode, UPDT_ERR_OPEN_CWD, 'A', Then::Report},
    {Step::ChangeDirectory, kAnyCode, UPDT_ERR_CHDIR_WORKDIR, 'A', Then::Release},
    {Step::Analysis, kAnyCode, kStepsCode, 'A', Then::Release},
    {Step::FlashBuffer, kAnyCode, UPDT_ERR_MEMORY, 'A', Then::Release},
    {Step::BootScript, kAnyCode, UPDT_ERR_PLAN_BOOTMEDIA, 'P', Then::Release},
    {Step::BootFlash, UPDT_ERR_READ_FLASH_DIR, kStepsCode, 'P', Then::Release},
    {Step::BootFlash, UPDT_ERR_BOOTMEDIA_ACCESS, kStepsCode, 'P', Then::Release},  // no memory for the directory
    {Step::BootFlash, UPDT_ERR_PLAN_BOOTMEDIA, kStepsCode, 'P', Then::Release},
    {Step::BootFlash, UPDT_ERR_BACKUP_BOOTMEDIA, kStepsCode, 'P', Then::Release},
    {Step::BootFlash, UPDT_ERR_UPDATE, kStepsCode, 'P', Then::Rollback},
    // Not taken, not verified, or not taken again between rounds. An
    // exhausted verification would go to the rollback, which on this variant
    // restores nothing and finds no "b@ckup": the same as the release.
    {Step::BootPartition, UPDT_ERR_BOOTMEDIA_ACCESS, kStepsCode, 'P', Then::Release},
    {Step::BootPartition, UPDT_ERR_PLAN_BOOTMEDIA, kStepsCode, 'P', Then::Release},
    {Step::BootPartition, UPDT_ERR_BACKUP_BOOTMEDIA, kStepsCode, 'P', Then::Release},
    {Step::BootPartition, UPDT_ERR_BOOTMEDIA_SPACE, kStepsCode, 'P', Then::Release},  // the saved images are back
    {Step::DataStage, kAnyCode, UPDT_ERR_DATA_STAGE, 'C', Then::Rollback},
    // The migration cannot be walked; the upgrade itself is done.
    {Step::MigrationVersion, kAnyCode, UPDT_OK, 'C', Then::Rollback},
};

const Route *RouteOf(Step step, int code)
{
    for (const Route &route : kRoutes) {
        if (route.step == step && (route.code == kAnyCode || route.code == code)) {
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
        ChooseVariant();
        savedDir_ = open(".", O_RDONLY | O_CLOEXEC);
        if (savedDir_ < 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to open current directory. errno=%d, %s", error, strerror(error));
            Fail(Step::OpenDirectory, 0);
            return Report();
        }
        if (Walk() == Then::Rollback) {
            RollBackAndCleanUp();
        }
        Release();
        return Report();
    }

private:
    void ChooseVariant()
    {
        if (run_.szVolume != nullptr && run_.szVolume != gszVolume) {
            snprintf(gszVolume, sizeof gszVolume, "%s", run_.szVolume);
        }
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

    // Records the failure of a step and says where the road goes on.
    Then Fail(Step step, int code)
    {
        const Route *route = RouteOf(step, code);
        if (route == nullptr) {
            // A code this road does not know: nothing is rolled back on a guess.
            result_ = code != 0 ? code : UPDT_ERR_UPDATE;
            return Then::Release;
        }
        result_ = route->result == kStepsCode ? code : route->result;
        letter_ = route->letter;
        return route->then;
    }

    // Steps 3 to 12: from the work directory to the success message.
    Then Walk()
    {
        if (!EnterWorkDir()) {
            return Fail(Step::ChangeDirectory, 0);
        }
        UPDTSetProgress('A', 10);
        if (!run_.fRepair && !run_.fGroupUpdate) {
            int code = UPDTAnalyze(run_.fNetInstall, &package_);
            if (code != 0) {
                const char *key = UPDTResultKey(code);
                QLIB_LOG(LOG_ERR, "%s:%d fail to analyze, error = %d, %s", code, key ? key : "");
                return Fail(Step::Analysis, code);
            }
            UPDTSetProgress('A', 100);
        }
        if (PlatFlashBuffer(1) == 0) {
            bufferAllocated_ = true;
        } else {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to malloc mtd driver buffer, error = %d, %s", error, strerror(error));
            if (error != kNoFlashBufferCall) {
                UPDTSetMessage(kRebootMessage);
                return Fail(Step::FlashBuffer, 0);
            }
        }

        letter_ = 'P';
        UPDTSetProgress('P', 0);
        if (KESTRedBootUpdCheckAndApply() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to check if the uboot update is needed");
            return Fail(Step::BootScript, 0);
        }
        int code = run_.fUSBBoot ? UPDTPatchBootPartition(run_.fGroupUpdate, run_.fRepair)
                                 : UPDTPatchBootFlash(run_.fGroupUpdate, &fis_, &fisCount_);
        if (code != 0) {
            return Fail(run_.fUSBBoot ? Step::BootPartition : Step::BootFlash, code);
        }

        letter_ = 'C';
        UPDTSetProgress('C', 0);
        if (!run_.fRepair && !run_.fGroupUpdate &&
            UPDTStageData(gszWorkDir, gszVolume, package_.extractSize, package_.packageExtractSize,
                          package_.indexdbExtractSize, run_.fForceDecompress) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to move/extract hda1 and packages!!");
            return Fail(Step::DataStage, 0);
        }
        if (!run_.fNetInstall && !run_.fGroupUpdate) {
            CONFIG_UPDATE_INFO info;
            if (ConfigUpdateInfoGet(UPDT_SYSTEM_VERSION_FILE, "all", &info) != 0) {
                return Fail(Step::MigrationVersion, 0);
            }
            if (ConfigUpdateRun(info.vxmversion, info.event, run_.pMigrationTable) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d faile to do config update");
            }
        }

        UPDTSetProgress('C', 100);
        UPDTSetProgress('R', 0);
        letter_ = 'R';
        QLIB_LOG(LOG_ERR, "%s:%d Congratulation!! The update has been completed!!");
        UPDTLogAppend("Congratulation!! The update has been completed!!");
        return Then::Rollback;
    }

    // The package directory is the program's own directory, or "upd@te" on
    // the target volume for a program started by its bare name.
    bool EnterWorkDir()
    {
        const char *program = run_.szProgram ? run_.szProgram : "";
        const char *slash = strrchr(program, '/');
        int length = 0;
        if (slash == nullptr) {
            length = snprintf(gszWorkDir, sizeof gszWorkDir, "%s/upd@te", gszVolume);
        } else if (slash == program) {
            length = snprintf(gszWorkDir, sizeof gszWorkDir, "/");
        } else {
            length = snprintf(gszWorkDir, sizeof gszWorkDir, "%.*s", static_cast<int>(slash - program), program);
        }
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

    void RollBackAndCleanUp()
    {
        const std::string backup = std::string(gszWorkDir) + "/" UPDT_BACKUP_FOLDER;
        // The boot partition has nothing to roll back: a failed install put
        // its saved images back itself.
        if (result_ != 0 && !run_.fGroupUpdate && !run_.fUSBBoot &&
            UPDTRollBack(fis_, fisCount_) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d UPDTRollBack() fail");
            // The only copy of the old flash is in there.
            QLIB_LOG(LOG_ERR, "%s:%d the old boot flash is kept in %s", backup.c_str());
            return;
        }
        int status = QLIBCProcExec("/bin/rm", "-rf", backup.c_str(), nullptr, nullptr);
        if (status != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to remove %s [%d]", backup.c_str(), status);
        }
    }

    void Release()
    {
        if (bufferAllocated_ && PlatFlashBuffer(0) != 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to malloc mtd driver buffer, error = %d, %s", error, strerror(error));
            if (error != kNoFlashBufferCall) {
                result_ = UPDT_ERR_MEMORY;
                UPDTSetMessage(kRebootMessage);
            }
        }
        free(fis_);
        fis_ = nullptr;
        if (fchdir(savedDir_) != 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d fail to return to the starting directory, errno = %d, %s", error,
                     strerror(error));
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
