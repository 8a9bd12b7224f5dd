// updater: applies an upgrade package (no mode option), carries the
// configuration forward at boot (-c with -p), or, from the installer, compares
// the system on the disks with a package (-d).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include "kest_system.h"
#include "migration_config_update.h"
#include "migration_tables.h"
#include "qlib_log.h"
#include "updt_analyze.h"
#include "updt_mount.h"
#include "updt_report.h"
#include "updt_upgrade.h"
#include "updt_volume.h"

namespace {

// The run's state, set from the command line before the mode is chosen
// (the target volume is the library's gszVolume).
char gszVersionFile[128];
char gszEvent[64];
int gfGroupUpdate;
int gfRepair;
int gfForceDecompress;  // for the data stage
int gfNetInstall;
int gfUSBBoot;  // boot partition instead of the boot flash: for the boot-image step

void CopyCut(char *szTarget, size_t cbTarget, const char *szValue)
{
    snprintf(szTarget, cbTarget, "%s", szValue);
}

void PrintUsage()
{
    puts("Firmware updater of the storage appliance");
    puts(
        "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] "
        "[-d vol]");
    puts(" -g: for group update");
    puts(" -c: Do configuration upgrade");
    puts(" -p: version file path for '-c' option ");
    puts(" -v: specify an avaible volume for upgrade task.");
    puts(
        " -x: decompress hda1.tgz to KestUpgrade.tar, default to mv hda1.tgz to KestUpgrade.tar.gz");
    puts(" -d: specify an upd@ter path and check version of system on disk.");
}

// The installer asks whether the package may replace the system on the
// disks; a disk without a readable system takes any package.
int CheckDiskSystem(const char *szPackageDir)
{
    if (!gfNetInstall) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: is network install: %d", gfNetInstall);
        return -1;
    }
    int result = UPDTCheckDiskSystem(szPackageDir);
    UPDTUmount(UPDT_SCRATCH_ROOT);
    return result;
}

// Both tables are walked even when the first has a failing step: every
// step that can still carry its setting forward should.
int UpgradeConfiguration()
{
    CONFIG_UPDATE_INFO info;
    if (ConfigUpdateInfoGet(gszVersionFile, gszEvent, &info) < 0) {
        return -1;
    }
    int first = ConfigUpdateRun(info.vxmversion, info.event, gMigrationTable1);
    int second = ConfigUpdateRun(info.vxmversion, info.event, gMigrationTable2);
    return first == 0 && second == 0 ? 0 : -1;
}

// The upgrade's migration: the first table only, from the installed build.
int MigrateFirstTable()
{
    CONFIG_UPDATE_INFO info;
    if (ConfigUpdateInfoGet(UPDT_SYSTEM_VERSION_FILE, "all", &info) != 0) {
        return -1;
    }
    return ConfigUpdateRun(info.vxmversion, info.event, gMigrationTable1) != 0 ? 1 : 0;
}

int Upgrade(const char *szProgram)
{
    UPDT_UPGRADE_RUN run = {};
    run.szProgram = szProgram;
    run.szVolume = gszVolume;
    run.fGroupUpdate = gfGroupUpdate;
    run.fRepair = gfRepair;
    run.fForceDecompress = gfForceDecompress;
    run.fNetInstall = gfNetInstall;
    run.fUSBBoot = gfUSBBoot;
    run.pfnMigrate = MigrateFirstTable;
    return UPDTUpgrade(&run);
}

}  // namespace

int main(int argc, char **argv)
{
    // Ignored, SIGCHLD would let the kernel reap every child: no exit status
    // of any command could be read, and waiting for one would never end.
    signal(SIGCHLD, SIG_DFL);
    gfUSBBoot = KESTIsUSBBoot();
    QLIB_LOG(LOG_ERR, "%s:%d Start of the updater...");
    UPDTSetProgress('A', 0);
    UPDTLogRotate();
    UPDTLogAppend("Start of the update...");
    CopyCut(gszVolume, sizeof(gszVolume), "/volume1");
    gszVersionFile[0] = '\0';
    gszEvent[0] = '\0';

    bool diskCheck = false;
    bool configUpgrade = false;
    for (int option; (option = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1;) {
        switch (option) {
        case 'h':
            PrintUsage();
            return 0;
        case 'g':
            gfGroupUpdate = 1;
            break;
        case 'x':
            gfForceDecompress = 1;
            break;
        case 'r':
            gfRepair = 1;
            CopyCut(gszVolume, sizeof(gszVolume), optarg);
            break;
        case 'v':
            CopyCut(gszVolume, sizeof(gszVolume), optarg);
            break;
        case 'd':
            diskCheck = true;
            CopyCut(gszVolume, sizeof(gszVolume), optarg);
            break;
        case 'c':
            configUpgrade = true;
            CopyCut(gszEvent, sizeof(gszEvent), optarg);
            break;
        case 'p':
            CopyCut(gszVersionFile, sizeof(gszVersionFile), optarg);
            break;
        default:
            QLIB_LOG(LOG_ERR, "%s:%d updater: invalid option [%c]", optopt);
            return -1;
        }
    }
    gfNetInstall = access("/initrd", F_OK) != 0;

    if (diskCheck) {
        return CheckDiskSystem(gszVolume);
    }
    if (configUpgrade) {
        return UpgradeConfiguration();
    }
    return Upgrade(argc > 0 && argv[0] ? argv[0] : "");
}
