/*
 * Holds the expected content of the two migration tables as plain data, so that a row dropped,
 * moved or changed in a table shows up as a difference from this list. The ROW macro makes the
 * step's name and its function pointer from one token, so the two cannot drift apart. The vectors
 * are inline, which lets several sources include the header and share one copy of each. ROW is
 * undefined again at the end and does not reach the including source.
 */
#ifndef KEST_TESTS_MIGRATION_ROWS_H
#define KEST_TESTS_MIGRATION_ROWS_H

// The rows both migration tables must hold, in their order, with the names
// of their steps: what the table test checks the tables against, and what
// the demo names the steps a walk ran by.

#include <cstdint>
#include <vector>

#include "migration_steps.h"
#include "migration_tables.h"

namespace kest::test {

// The name is carried along because a function pointer cannot be printed as one. The build does
// not identify a row: 2205 stands for two different steps.
struct Row {
    uint32_t build;
    int (*step)(void);
    CONFIG_UPDATE_EVENT event;
    const char *name;
};

inline constexpr CONFIG_UPDATE_EVENT kRowNetwork = CONFIG_UPDATE_BEFORE_NETWORK_START;
inline constexpr CONFIG_UPDATE_EVENT kRowSpace = CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE;
inline constexpr CONFIG_UPDATE_EVENT kRowService = CONFIG_UPDATE_BEFORE_SERVICE_START;

// clang-format off
#define ROW(build, step, event) {build, step, event, #step}

// The place of a row counts as much as its content, and the builds do not rise throughout: 3199
// stands before 3134, and 3738 before 3736. Sorting this list by build would make it describe
// another table.
inline const std::vector<Row> kMigrationRows1 = {
    ROW(0, UpdateUnlinkManUtil, kRowService),
    ROW(0, UpdateUnlinkOldPHPConf, kRowService),
    ROW(0, UpdateCrondConf, kRowService),
    ROW(0, UpdateZoneInfo, kRowService),
    ROW(2170, UpdateServerCaCrt, kRowService),
    ROW(2173, UpdateBkpConfAll, kRowService),
    ROW(2177, UpdateApacheAltPortConf, kRowService),
    ROW(2178, UpdateEventPassCrypt, kRowService),
    ROW(2198, UpdateSmbPasswd, kRowService),
    ROW(2201, UpdateRemovePkgRcScripts, kRowService),
    ROW(2205, UpdateEventPassReCrypt, kRowService),
    ROW(2205, UpdateSmsPassReCrypt, kRowService),
    ROW(2520, UpdateNtpToNtpd, kRowService),
    ROW(2532, UpdateSnmpdConf, kRowService),
    ROW(2534, UpdateRecycleBinConf, kRowService),
    ROW(2558, UpdateMailConfBackup, kRowService),
    ROW(2615, UpdateNtpdToNtpClient, kRowService),
    ROW(2615, UpdateDomainDNS, kRowService),
    ROW(2636, UpdateDDNSHeartbeat, kRowService),
    ROW(3199, UpdateNtpConf, kRowService),
    ROW(3134, UpdateSmartTasks, kRowService),
    ROW(3142, UpdateGuestNetConf, kRowService),
    ROW(3157, UpdateNsswitchConf, kRowService),
    ROW(3174, UpdatePoweroffSchedule, kRowService),
    ROW(3174, UpdateTftpServiceConf, kRowService),
    ROW(3186, UpdateRemoveSmbMaxProtocol, kRowService),
    ROW(3187, UpdateBkpScheduleToTask, kRowService),
    ROW(3202, UpdateBackupSchedAll, kRowService),
    ROW(3716, UpdateLogConvert, kRowService),
    ROW(3738, UpdateHostname, kRowNetwork),
    ROW(3736, UpdateAutoUpdateSchedule, kRowService),
    ROW(3744, UpdateDDNSConfDNSPod, kRowService),
    ROW(3763, UpdateSmsOrange, kRowService),
    ROW(3763, UpdateFolderBaseBkpMeta, kRowService),
    ROW(3767, UpdateDiskWarningPercent, kRowService),
    ROW(3768, UpdateIpsecPath, kRowService),
    ROW(3790, UpdateOpenVpnClientConf, kRowService),
    ROW(3792, UpdateNfsV4Enable, kRowService),
    ROW(3798, UpdateDDNSPasswdCrypt, kRowService),
    ROW(3816, UpdateLunBkpDestType, kRowService),
    ROW(3827, UpdateProfile, kRowService),
};

// Build 0 throughout leaves the event and the place to set these rows apart. The three network
// rows, for one, stand at places 2, 4 and 8, with rows of other events between them.
inline const std::vector<Row> kMigrationRows2 = {
    ROW(0, MigrateSetConfigureToNo, kRowSpace),
    ROW(0, MigrateNone, kRowService),
    ROW(0, MigrateCheckInfoMaxLanPort, kRowNetwork),
    ROW(0, MigrateCheckDomainConf, kRowSpace),
    ROW(0, MigrateCheckPciWifi, kRowNetwork),
    ROW(0, MigrateCheckSataDeepSleep, kRowService),
    ROW(0, MigrateRemoveSmbMaxProtocol, kRowService),
    ROW(0, MigrateCheckSmbRegisterNic, kRowService),
    ROW(0, MigrateTruncateDpkgStatus, kRowNetwork),
};

#undef ROW
// clang-format on

}  // namespace kest::test

#endif
