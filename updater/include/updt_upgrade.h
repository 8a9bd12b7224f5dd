#ifndef KEST_UPDATER_UPDT_UPGRADE_H
#define KEST_UPDATER_UPDT_UPGRADE_H

// The upgrade: the package in the work directory is analysed, its boot images
// are written into the boot flash or the boot partition, its data is staged
// for the next boot, the configuration is migrated, and a failure after the
// boot images were written puts the old ones back.

#include "qlib_defs.h"

// In the package directory: the boot loader's own update script.
#define UPDT_BOOT_SCRIPT "uboot_do_upd.sh"
// Read for the migration's previous build.
#define UPDT_SYSTEM_VERSION_FILE "/etc.defaults/VERSION"

// What the command line decided for the run.
typedef struct {
    const char *szProgram;  // the path the program was started by
    const char *szVolume;   // target volume, kept in gszVolume for the run
    int fGroupUpdate;       // -g: boot images only, no backups, no rollback
    int fRepair;            // -r: no analysis, no data stage
    int fForceDecompress;   // -x
    int fNetInstall;        // run by the network installer
    int fUSBBoot;           // boot partition instead of boot flash
    // Migrates the configuration from the build of UPDT_SYSTEM_VERSION_FILE
    // with event "all": 0, 1 when a step failed, -1 when that build cannot
    // be read. The program's: the migration is no part of this library.
    int (*pfnMigrate)(void);
} UPDT_UPGRADE_RUN;

QLIB_BEGIN_DECLS

// Applies the package: the result code (0 on success), also left negated with
// the stage letter in the last progress line.
int UPDTUpgrade(const UPDT_UPGRADE_RUN *pRun);

// Runs the package's boot-loader script from the work directory when it has
// one. -1 only when the script could not be run at all.
int KESTRedBootUpdCheckAndApply(void);

QLIB_END_DECLS

#endif
