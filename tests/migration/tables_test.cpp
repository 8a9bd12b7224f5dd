// The rows of both tables, in their order. The tables are never walked here:
// outside the sandbox their steps would rewrite this machine's own files.

#include <gtest/gtest.h>
#include <vector>

#include "migration_steps.h"
#include "migration_tables.h"

namespace {

struct Row {
    uint32_t build;
    int (*step)(void);
    CONFIG_UPDATE_EVENT event;
    const char *name;
};

constexpr CONFIG_UPDATE_EVENT kNetwork = CONFIG_UPDATE_BEFORE_NETWORK_START;
constexpr CONFIG_UPDATE_EVENT kSpace = CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE;
constexpr CONFIG_UPDATE_EVENT kService = CONFIG_UPDATE_BEFORE_SERVICE_START;

// clang-format off
#define ROW(build, step, event) {build, step, event, #step}

const std::vector<Row> kTable1 = {
    ROW(0, UpdateUnlinkManUtil, kService),
    ROW(0, UpdateUnlinkOldPHPConf, kService),
    ROW(0, UpdateCrondConf, kService),
    ROW(0, UpdateZoneInfo, kService),
    ROW(2170, UpdateServerCaCrt, kService),
    ROW(2173, UpdateBkpConfAll, kService),
    ROW(2177, UpdateApacheAltPortConf, kService),
    ROW(2178, UpdateEventPassCrypt, kService),
    ROW(2198, UpdateSmbPasswd, kService),
    ROW(2201, UpdateRemovePkgRcScripts, kService),
    ROW(2205, UpdateEventPassReCrypt, kService),
    ROW(2205, UpdateSmsPassReCrypt, kService),
    ROW(2520, UpdateNtpToNtpd, kService),
    ROW(2532, UpdateSnmpdConf, kService),
    ROW(2534, UpdateRecycleBinConf, kService),
    ROW(2558, UpdateMailConfBackup, kService),
    ROW(2615, UpdateNtpdToNtpClient, kService),
    ROW(2615, UpdateDomainDNS, kService),
    ROW(2636, UpdateDDNSHeartbeat, kService),
    ROW(3199, UpdateNtpConf, kService),
    ROW(3134, UpdateSmartTasks, kService),
    ROW(3142, UpdateGuestNetConf, kService),
    ROW(3157, UpdateNsswitchConf, kService),
    ROW(3174, UpdatePoweroffSchedule, kService),
    ROW(3174, UpdateTftpServiceConf, kService),
    ROW(3186, UpdateRemoveSmbMaxProtocol, kService),
    ROW(3187, UpdateBkpScheduleToTask, kService),
    ROW(3202, UpdateBackupSchedAll, kService),
    ROW(3716, UpdateLogConvert, kService),
    ROW(3738, UpdateHostname, kNetwork),
    ROW(3736, UpdateAutoUpdateSchedule, kService),
    ROW(3744, UpdateDDNSConfDNSPod, kService),
    ROW(3763, UpdateSmsOrange, kService),
    ROW(3763, UpdateFolderBaseBkpMeta, kService),
    ROW(3767, UpdateDiskWarningPercent, kService),
    ROW(3768, UpdateIpsecPath, kService),
    ROW(3790, UpdateOpenVpnClientConf, kService),
    ROW(3792, UpdateNfsV4Enable, kService),
    ROW(3798, UpdateDDNSPasswdCrypt, kService),
    ROW(3816, UpdateLunBkpDestType, kService),
    ROW(3827, UpdateProfile, kService),
};

const std::vector<Row> kTable2 = {
    ROW(0, MigrateSetConfigureToNo, kSpace),
    ROW(0, MigrateNone, kService),
    ROW(0, MigrateCheckInfoMaxLanPort, kNetwork),
    ROW(0, MigrateCheckDomainConf, kSpace),
    ROW(0, MigrateCheckPciWifi, kNetwork),
    ROW(0, MigrateCheckSataDeepSleep, kService),
    ROW(0, MigrateRemoveSmbMaxProtocol, kService),
    ROW(0, MigrateCheckSmbRegisterNic, kService),
    ROW(0, MigrateTruncateDpkgStatus, kNetwork),
};

#undef ROW
// clang-format on

void ExpectRows(const CONFIG_UPDATE_ENTRY *table, const std::vector<Row> &rows, size_t count)
{
    ASSERT_EQ(rows.size(), count) << "the rows of the whole table";
    size_t i = 0;
    for (; table[i].function != nullptr && i < rows.size(); ++i) {
        EXPECT_EQ(table[i].function, rows[i].step)
            << "row " << i + 1 << " should be " << rows[i].name;
        EXPECT_EQ(table[i].build, rows[i].build) << rows[i].name;
        EXPECT_EQ(table[i].event, rows[i].event) << rows[i].name;
    }
    EXPECT_EQ(i, rows.size()) << "rows before the end row";
    // The driver stops only at a row without a step; a table that lacks its
    // end row would run off into whatever follows it.
    ASSERT_EQ(table[i].function, nullptr) << "more rows than expected";
    EXPECT_EQ(table[i].build, 0u);
    EXPECT_EQ(table[i].event, static_cast<CONFIG_UPDATE_EVENT>(CONFIG_UPDATE_ALL));
}

TEST(MigrationTables, VersionTableRowsInOrder)
{
    ExpectRows(gMigrationTable1, kTable1, 41);
}

TEST(MigrationTables, BootTableRowsInOrder)
{
    ExpectRows(gMigrationTable2, kTable2, 9);
}

}  // namespace
