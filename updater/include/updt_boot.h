#ifndef KEST_UPDATER_UPDT_BOOT_H
#define KEST_UPDATER_UPDT_BOOT_H

// The boot partition of models that boot from a USB module: kernel, ramdisk
// and vendor data as files beside their checksum list. Other processes mount
// it too, so it is taken under a System V semaphore and, on USB-boot models,
// announced through the kernel's install switch.

#include <stddef.h>

#include "qlib_defs.h"
#include "updt_patch.h"
#include "shared_names.h"

#define KEST_BOOT_DEVICE "/dev/kestboot2"
// The semaphore's key is KEST_BOOT_SEM_KEY (shared_names.h). A take waits as
// long as another holder lives, and logs who holds it this often.
#define KEST_BOOT_SEM_LOG_SECONDS 60
#define KEST_BOOT_INSTALL_FLAG "/proc/sys/kernel/kest_install_flag"
// In the target volume: copies of the images an install replaces.
#define KEST_BOOT_BACKUP_DIR "kestb@ckup"

// The calls under the take and give-back. Tests replace them to make faults
// no real partition shows; the appliance uses the system's own.
typedef struct {
    int (*mount)(const char *szSource, const char *szTarget, const char *szType,
                 unsigned long flags, const void *pData);
    int (*umount)(const char *szTarget);
} KEST_BOOT_OPS;

QLIB_BEGIN_DECLS

extern KEST_BOOT_OPS gKestBootOps;

// The patch records of this variant, as the run starts: kernel and ramdisk
// must be in the package, vendor data may be.
#define KEST_BOOT_PATCH_COUNT 3
extern const PATCHINFO gKestBootPatchInfo[KEST_BOOT_PATCH_COUNT];

// mode 1 takes szDevice (null: the boot device) and mounts it at
// "/tmp/bootmnt": 0 or -1. mode 0 unmounts and gives it back: always 0.
int KESTBootLock(const char *szDevice, int mode);
// Take the boot partition (unlock it for writing) and give it back.
int KESTBootPartitionUnlock(void);
int KESTBootPartitionLock(void);

// Root's own set of the boot partition's semaphore, made free when missing
// or not root's: 1 with *pId, 0 on failure.
int KESTBootSemGet(int *pId);
// Gives the semaphore back when this process holds it, never above 1: 1, or
// 0 on failure.
int KESTBootSemSignal(void);
// Lowers the install switch this process raised and gives the semaphore
// back: 1, or 0 when the switch could not be written.
int KESTBootRelease(void);

// On the taken partition, for the patch records of the run (gPatchInfo):
// marks the images the package brings (0 or -1), saves those it replaces
// and the partition's checksum list, each checked against what the partition
// holds (0 or -1: a required image that cannot be saved fails it; an
// optional one or the list only keeps the images from being written in
// place), copies the new ones and their checksum lines in (0 or non-zero),
// verifies the partition against its list (0 or -1) and puts the images and
// the list saved in this run back (0 or -1).
// The install tells the room first: with room for a second copy of each
// file it writes each beside its old one and renames it; with room only for
// what the files grow by it writes them in place, which needs this run's
// saved copies of them all (a group update saves them then); with less it
// writes nothing. While it writes, and while the restore writes, a mark on
// the partition names the set to put back and where it is saved.
// The restore writes in place, only when this run's install wrote, and only
// a whole set: without a saved copy of every file it wrote it puts back
// nothing.
int KESTBootInitPatch(void);
int KESTBootBackupPatch(void);
int KESTBootInstallPatch(int fRepair);
int KESTBootVerifyPatch(void);
int KESTBootRestorePatch(void);
// Puts back, in place, the set an earlier run's mark names (a run cut while
// it wrote the partition), from the volume the mark names, when every saved
// copy is there and the one the mark names: 0 (also when there is no mark,
// and when the set cannot be put back: the mark is removed then, logged with
// what the partition holds) or -1 (a copy could not be written back: the
// mark stays).
int KESTBootRecoverPatch(void);

// Replaces the lines of szTarget that contain szPattern by the first line of
// szList that contains it; a trailer of szTarget stays last and valid. The new
// list replaces szTarget whole (written beside it, synced, renamed). 0 or -1.
int UPDTReplaceChecksumLine(const char *szList, const char *szTarget, const char *szPattern);

// The steps of the boot-image step on the boot partition.
typedef enum {
    KEST_BOOT_STEP_NONE,
    KEST_BOOT_STEP_TAKE,
    KEST_BOOT_STEP_PLAN,
    KEST_BOOT_STEP_BACKUP,
    KEST_BOOT_STEP_INSTALL,
    KEST_BOOT_STEP_RETAKE,  // taking it again to verify
    KEST_BOOT_STEP_VERIFY,
} KEST_BOOT_STEP;

// The boot-image step of an upgrade on the boot partition: take, put back
// what an earlier cut run left marked, plan, save (unless fGroupUpdate, which
// saves only for images written in place), then install and verify up to five rounds (one install
// and no verification with fRepair). 0 or the run's result code: 21 not taken or not verified, 19
// an image missing, 15 backup (or the put-back of a cut run) failed, 16 install failed (no room,
// nothing written; or the saved images are back); *pFailed (when given) names the step that failed.
// The partition is never left taken.
int UPDTPatchBootPartition(int fGroupUpdate, int fRepair, KEST_BOOT_STEP *pFailed);

QLIB_END_DECLS

#endif
