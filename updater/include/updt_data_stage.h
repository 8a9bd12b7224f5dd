#ifndef KEST_UPDATER_UPDT_DATA_STAGE_H
#define KEST_UPDATER_UPDT_DATA_STAGE_H

// The data stage of an upgrade: the root file system, the packages and the
// index database are left on the target volume under fixed names for the next
// boot to install, and the new kernel, ramdisk, updater and version file are
// kept on the system partition for a later system migration.

#include <stdint.h>

#include "qlib_defs.h"
#include "updt_mount.h"

// In the package directory.
#define UPDT_PACKAGE_ARCHIVE "hda1.tgz"
#define UPDT_PACKAGE_PACKAGES "packages"
#define UPDT_PACKAGE_INDEXDB "indexdb.tgz"

// On the target volume: the archive decompressed or moved as it is, and the
// other two moved.
#define UPDT_STAGED_TAR "KestUpgrade.tar"
#define UPDT_STAGED_TAR_GZ "KestUpgrade.tar.gz"
#define UPDT_STAGED_PACKAGES "KestUpgradePackages"
#define UPDT_STAGED_INDEXDB "KestUpgradeIndexdb.tgz"

// The decompressing program; its output goes to the staged archive.
#define UPDT_XZ_PROGRAM "/usr/bin/xz"

// The system partition's folder for the system migration's copies.
#define UPDT_SYSTEM_PATCH_DIR "/.kest/patch"

// Room kept free beside the staged files, in KB.
#define UPDT_DATA_STAGE_MARGIN_KB 10240

QLIB_BEGIN_DECLS

// Stages the package in szWorkDir on szVolume, removing what an earlier run
// staged there first. The archive is decompressed when fForceDecompress is set
// or the volume has room for the three unpacked sizes (KB, from the package's
// VERSION) and the margin, else moved. Progress is stage 'C', 0 to 70 while
// decompressing. 0, or -1 when the archive could not be staged: then nothing
// of this run is left on the volume. The moves of packages and the index
// database and the system-migration copy only log their failures.
int UPDTStageData(const char *szWorkDir, const char *szVolume, int64_t extractKB,
                  int64_t packageExtractKB, int64_t indexdbExtractKB, int fForceDecompress);

// Copies the package's kernel, ramdisk, updater and VERSION into the system
// partition's patch folder (emptied first), mounting the partition at
// /tmpRoot for it. Failures are only logged.
void UPDTBackupSystemPatch(const char *szWorkDir);

// The progress value while decompressing: the part of extractKB that
// decompressedBytes make, scaled to 0..70.
int UPDTDecompressProgress(int64_t decompressedBytes, int64_t extractKB);

QLIB_END_DECLS

#endif
