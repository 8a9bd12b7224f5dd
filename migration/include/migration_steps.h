#ifndef KEST_MIGRATION_MIGRATION_STEPS_H
#define KEST_MIGRATION_MIGRATION_STEPS_H

// The migration steps of the two tables. Each reads what it needs itself and
// returns 0 when it carried its setting forward or had nothing to do, -1 when
// it failed (logged); none stops the walk. Walked twice for one build (at the
// upgrade and again at boot), a step changes nothing the second time.

#include <stddef.h>
#include <stdio.h>

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Obsolete files and programs.
int UpdateUnlinkManUtil(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateServerCaCrt(void);
int UpdateApacheAltPortConf(void);
int UpdateRemovePkgRcScripts(void);
int UpdateMailConfBackup(void);
int UpdateIpsecPath(void);
int UpdateOpenVpnClientConf(void);
int UpdateProfile(void);
int MigrateTruncateDpkgStatus(void);

// Passwords into their current stored form.
int UpdateEventPassCrypt(void);
int UpdateEventPassReCrypt(void);
int UpdateSmsPassReCrypt(void);
int UpdateDDNSPasswdCrypt(void);

// Single settings keys.
int UpdateNtpToNtpd(void);
int UpdateNtpdToNtpClient(void);
int UpdateDiskWarningPercent(void);
int UpdateNfsV4Enable(void);
int UpdateSnmpdConf(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateSetConfigureToNo(void);
int MigrateCheckSataDeepSleep(void);
int MigrateNone(void);
// The configured time zone installed again from the new zone files.
int UpdateZoneInfo(void);

// Backup settings: share lists become folder lists, in one file or in the
// local, network and S3 files.
int UpdateBkpConf(const char *szFile);
int UpdateBkpConfAll(void);
// Backup crontab schedules become scheduler tasks whose ids the sections
// record (-1: no schedule): one section's (type 0 local, 1 network, 2 S3,
// 3 local LUN, 4 network LUN), or those of the four files. A section that
// records an id already is left as it is.
int BkpScheduleToTask(const char *szCommand, const char *szFile, const char *szSection, int type);
int UpdateBkpScheduleToTask(void);
// The tasks of one file's sections get the current command (the format
// applied to the tool and the section name), or those of the four files.
int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szFormat);
int UpdateBackupSchedAll(void);
// LUN backups: "0" and "1" become "internal", "external" or "network".
int UpdateLunBkpDestType(void);
// The folders that folder-based backups archived get their metadata marker.
int MarkFolderBaseBkp(void);
int UpdateFolderBaseBkpMeta(void);

// The old global recycle-bin key becomes each share's flags.
int UpdateRecycleBinConf(void);

// The system crontab and the NTP daemon's file.
int UpdateCrondConf(void);
int UpdateNtpConf(void);
int UpdatePoweroffSchedule(void);
int UpdateAutoUpdateSchedule(void);
// The old S.M.A.R.T. test list becomes tasks of the schedule backend.
int UpdateSmartTasks(void);

// Samba: system accounts leave the password file; "max protocol" leaves the
// [global] section of one file, or of both smb.conf files.
int UpdateSmbPasswd(void);
int SmbConfRemoveMaxProtocol(const char *szPath);
int MigrateRemoveSmbMaxProtocol(void);
int UpdateRemoveSmbMaxProtocol(void);

// The Windows domain: 1 when the model supports it; 1 when the appliance is
// a member (0 also when that cannot be told, logged).
int IsSupportDomain(void);
int IsDomainEnabled(void);
int MigrateCheckDomainConf(void);
int UpdateNsswitchConf(void);
int MigrateCheckSmbRegisterNic(void);

// Binary ring logs become text logs. LogRecordToText writes the text line of
// one record (its body, after the length field), or nothing when the record
// is not whole or its event has no text; 0.
int UpdateLogConvert(void);
int LogRecordToText(FILE *pOutput, const void *pBody, size_t cbBody);

// Network and services.
int MigrateCheckPciWifi(void);
int UpdateDDNSHeartbeat(void);
int UpdateHostname(void);
int UpdateDDNSConfDNSPod(void);
int UpdateSmsOrange(void);
int UpdateDomainDNS(void);
int UpdateGuestNetConf(void);
int UpdateTftpServiceConf(void);

QLIB_END_DECLS

#endif
