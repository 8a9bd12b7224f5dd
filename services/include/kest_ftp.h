#ifndef KEST_SERVICES_FTP_H
#define KEST_SERVICES_FTP_H

// The FTP server's settings in /etc/kestinfo.conf, the SFTP settings derived
// from them, the users FTP keeps in their home folders
// (/usr/kest/etc/ftpchroot.conf), the SFTP server's actions, the default
// passive-port range and the network-backup service.

#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// Security modes of the FTP server.
#define KEST_FTP_SECURITY_OFF 0
#define KEST_FTP_SECURITY_PLAIN 1
#define KEST_FTP_SECURITY_SECURE 2
#define KEST_FTP_SECURITY_BOTH 3

// Flags are 1 for "yes" (any case), else 0; a missing key reads as empty.
typedef struct KEST_FTP_CONF {
    char szPort[8];             // "ftpport", "21" when empty
    char szAnonymousRoot[492];  // "ftpanonymousroot"
    int32_t transExtIp;         // "ftp_trans_ext_ip"
    int32_t flowControl;        // "ftpflowcontrol"
    int32_t maxUploadRate;      // "ftpmaxuploadrate"
    int32_t maxDownloadRate;    // "ftpmaxdownloadrate"
    int32_t anonymousLogin;     // "ftpanonymouslogin"
    int32_t anonymousChroot;    // "ftpanonymouschroot"
    int32_t lowPort;            // "ftplowport", 0 when absent
    int32_t highPort;           // "ftphighport", 0 when absent
    int32_t securityMode;       // KEST_FTP_SECURITY_*
    int32_t supportUtf8;        // "ftpsupportutf8"
    int32_t maxConnPerIp;       // "ftpmaxconnperip"
    int32_t xferLog;            // "ftpxferlog"
    int32_t enableFxp;          // "ftp_enable_fxp"
    int32_t userChroot;         // "ftpUserChroot"
} KEST_FTP_CONF;

#ifdef __cplusplus
static_assert(sizeof(KEST_FTP_CONF) == 556, "two texts and fourteen words");
#endif

// What KESTSFTPConfigGet fills.
#define KEST_SFTP_CONF_SETTINGS 0x1
#define KEST_SFTP_CONF_CHROOT_USERS 0x2

typedef struct KEST_SFTP_CONF {
    int32_t enabled;     // "runsftp"
    int32_t userChroot;  // the next four as the FTP settings have them
    int32_t anonymousLogin;
    int32_t anonymousChroot;
    int32_t xferLog;
    int32_t port;              // "sftpPort", 22 when 0 or absent
    char *szAnonymousRoot;     // null when FTP has none
    PQLIBSZLIST pChrootUsers;  // null when not asked for or not read
} KEST_SFTP_CONF;

// SFTP actions.
#define KEST_SFTP_RELOAD 0
#define KEST_SFTP_START 1
#define KEST_SFTP_STOP 2
#define KEST_SFTP_RESTART 3

typedef struct KEST_FTP_PASV_RANGE {
    int32_t first;
    int32_t last;
} KEST_FTP_PASV_RANGE;

#ifdef __cplusplus
static_assert(sizeof(KEST_FTP_PASV_RANGE) == 8, "two words");
#endif

QLIB_BEGIN_DECLS

// Fills the record (zeroed first). 0, or -1 when the settings cannot be read.
int KESTFTPConfigGet(KEST_FTP_CONF *pConfig);
// 1 when the key is "yes", else 0.
int KESTFTPUmaskIsEnabled(void);
int KESTFTPAsciiModeIsEnabled(void);
// 1 when "ftp_enable_fips" is "yes", 0 when not, -1 when it cannot be read.
int KESTFTPFipsIsEnabled(void);
// The idle time-out in seconds, 1..7200; 300 when unset or out of range.
int KESTFTPTimeoutGet(void);
// Appends the chroot users to the list (the list's own users first, then the
// domain users when user homes are on). The list's item count, 0 when there
// is no chroot file, -1 on failure.
int KESTFTPChrootUserEnum(PQLIBSZLIST *ppList);

// Fills the record afresh as the flags ask (free a filled record first).
// 0, or -1 when the settings part cannot be read (the record is freed); a
// chroot list that cannot be read stays null.
int KESTSFTPConfigGet(int flags, KEST_SFTP_CONF *pConfig);
// Frees what the record holds and zeroes it.
void KESTSFTPConfigFree(KEST_SFTP_CONF *pConfig);
// 1 when SFTP is enabled and its server runs (sshd on port 22, else sftpd).
int KESTSFTPIsRunning(void);
// KEST_SFTP_*. 0 or -1.
int KESTSFTPServiceAction(int action);

// The passive ports FTP uses when none are set. 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTFTPDefaultPasvPortGet(KEST_FTP_PASV_RANGE *pRange);

// 1 when "runnetbkp" is "yes", else 0.
int KESTNetBkpServiceIsEnabled(void);
// 1 stop, 2 start: rsync and the backup daemon, then sshd on models that
// have SSH. 0, or -1 (QLIB_ERR_BAD_PARAMETER for another action).
int KESTNetBkpServiceAction(int action);

QLIB_END_DECLS

#endif
