#include "migration_steps.h"
#include "migration_tables.h"

// Every boot: each row runs whenever its event is walked.
const CONFIG_UPDATE_ENTRY gMigrationTable2[] = {
    {0, MigrateSetConfigureToNo, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateNone, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, MigrateCheckInfoMaxLanPort, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {0, MigrateCheckDomainConf, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateCheckPciWifi, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {0, MigrateCheckSataDeepSleep, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, MigrateRemoveSmbMaxProtocol, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, MigrateCheckSmbRegisterNic, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, MigrateTruncateDpkgStatus, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {0, nullptr, CONFIG_UPDATE_ALL},
};
