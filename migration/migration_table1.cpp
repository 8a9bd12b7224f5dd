#include "migration_steps.h"
#include "migration_tables.h"

// In the order the rows run; a row's build is the last previous build that
// still needs its step (not sorted: the order is part of the table).
const CONFIG_UPDATE_ENTRY gMigrationTable1[] = {
    {0, UpdateUnlinkManUtil, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, UpdateUnlinkOldPHPConf, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, UpdateCrondConf, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2170, UpdateServerCaCrt, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2173, UpdateBkpConfAll, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2177, UpdateApacheAltPortConf, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2178, UpdateEventPassCrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2198, UpdateSmbPasswd, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2201, UpdateRemovePkgRcScripts, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2205, UpdateEventPassReCrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2205, UpdateSmsPassReCrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2520, UpdateNtpToNtpd, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2532, UpdateSnmpdConf, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2558, UpdateMailConfBackup, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2615, UpdateNtpdToNtpClient, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {2636, UpdateDDNSHeartbeat, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3186, UpdateRemoveSmbMaxProtocol, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3738, UpdateHostname, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {3744, UpdateDDNSConfDNSPod, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3763, UpdateSmsOrange, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3767, UpdateDiskWarningPercent, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3768, UpdateIpsecPath, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3790, UpdateOpenVpnClientConf, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3792, UpdateNfsV4Enable, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3798, UpdateDDNSPasswdCrypt, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3827, UpdateProfile, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, nullptr, CONFIG_UPDATE_ALL},
};
