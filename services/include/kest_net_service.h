#ifndef KEST_SERVICES_NET_SERVICE_H
#define KEST_SERVICES_NET_SERVICE_H

// Daemon control: every component that changes a setting a daemon reads asks
// QLIBNetService to stop, start, restart or reload the daemons of a service
// mask. The daemons are run in one fixed order under the service lock
// (lock_srvmgr), through their rc scripts under /usr/kest/etc/rc.d/ or a
// signal, and the answer is the mask of the services handled, which uses
// other bits than the request.

#include <stdint.h>

#include "qlib_defs.h"

// Actions, wherever a service function takes one.
#define KEST_SERVICE_STOP 1
#define KEST_SERVICE_START 2
#define KEST_SERVICE_RESTART 3
#define KEST_SERVICE_RELOAD 4

// Request bits.
#define KEST_SERVICE_AFP 0x1u
#define KEST_SERVICE_WEB_ADMIN 0x2u
#define KEST_SERVICE_SAMBA 0x4u
#define KEST_SERVICE_CRON 0x8u
#define KEST_SERVICE_FTP 0x10u
#define KEST_SERVICE_DATABASES 0x20u  // PostgreSQL, MySQL and the daemons that use them
#define KEST_SERVICE_WEB_USER 0x40u
#define KEST_SERVICE_THUMBNAIL 0x80u
#define KEST_SERVICE_NET_BACKUP 0x100u
#define KEST_SERVICE_REPORT_STOP_START 0x200u  // no program: stop and start are reported
#define KEST_SERVICE_PRINTING 0x400u
#define KEST_SERVICE_REPORT_ANY 0x800u  // no program: every action is reported
#define KEST_SERVICE_INDEXING 0x1000u
#define KEST_SERVICE_CAMERA 0x2000u
#define KEST_SERVICE_VIDEO_CONVERSION 0x4000u
#define KEST_SERVICE_NFS 0x8000u
#define KEST_SERVICE_RECOVERY_MARKERS 0x10000u
#define KEST_SERVICE_ANNOUNCER 0x20000u
#define KEST_SERVICE_RELAY 0x40000u
#define KEST_SERVICE_LOG 0x80000u
#define KEST_SERVICE_ISCSI 0x100000u
#define KEST_SERVICE_PPPOE_RELAY 0x200000u
#define KEST_SERVICE_WEBDAV 0x400000u
#define KEST_SERVICE_LDAP_CLIENT 0x800000u
#define KEST_SERVICE_LDAP_SERVER 0x2000000u
#define KEST_SERVICE_SFTP 0x4000000u
#define KEST_SERVICE_WEB_SYSTEM 0x80000000u

// Result bits: the services handled.
#define KEST_SERVICE_DONE_AFP 0x1u
#define KEST_SERVICE_DONE_SAMBA 0x4u
#define KEST_SERVICE_DONE_FTP 0x8u
#define KEST_SERVICE_DONE_MYSQL 0x10u
#define KEST_SERVICE_DONE_PGSQL 0x20u
#define KEST_SERVICE_DONE_REPORT_STOP_START 0x40u
#define KEST_SERVICE_DONE_NET_BACKUP 0x80u
#define KEST_SERVICE_DONE_WEB_ADMIN 0x100u
#define KEST_SERVICE_DONE_WEB_SERVERS 0x200u  // the system, user or WebDAV web server
#define KEST_SERVICE_DONE_PRINTING 0x800u
#define KEST_SERVICE_DONE_REPORT_ANY 0x1000u
#define KEST_SERVICE_DONE_INDEXING 0x2000u
#define KEST_SERVICE_DONE_CRON 0x4000u
#define KEST_SERVICE_DONE_THUMBNAIL 0x8000u
#define KEST_SERVICE_DONE_CAMERA 0x10000u
#define KEST_SERVICE_DONE_VIDEO_CONVERSION 0x20000u
#define KEST_SERVICE_DONE_NFS 0x40000u
#define KEST_SERVICE_DONE_ANNOUNCER 0x80000u
#define KEST_SERVICE_DONE_RELAY 0x100000u
#define KEST_SERVICE_DONE_LOG 0x200000u
#define KEST_SERVICE_DONE_ISCSI 0x400000u
#define KEST_SERVICE_DONE_PPPOE_RELAY 0x800000u
#define KEST_SERVICE_DONE_LDAP_CLIENT 0x1000000u
#define KEST_SERVICE_DONE_LDAP_SERVER 0x8000000u
#define KEST_SERVICE_DONE_SFTP 0x10000000u

// What changed on the network, when a caller reports it: the services that
// depend on the change are added to the mask, and the "service" plugin
// scripts run before and after.
#define KEST_NET_CHANGE_IP 0x1u
#define KEST_NET_CHANGE_HOSTNAME 0x2u
#define KEST_NET_CHANGE_MTU 0x4u

typedef struct QLIB_NET_CHANGE_INFO {
    uint32_t changeBits;  // KEST_NET_CHANGE_*
} QLIB_NET_CHANGE_INFO;

#ifdef __cplusplus
static_assert(sizeof(QLIB_NET_CHANGE_INFO) == 4, "one word");
#endif

QLIB_BEGIN_DECLS

// Acts on every service of the mask (widened by the change, when one is
// given). The mask of the services handled (0 when none was, also for an
// action outside 1..4), or -1: QLIB_ERR_BAD_PARAMETER for nothing asked, the lock's code
// when the service lock is busy for 5 seconds, or a failed plugin set-up.
int QLIBNetService(uint32_t mask, int action, const QLIB_NET_CHANGE_INFO *pChange);

// Reloads the file services: AFP, Samba, FTP, NFS and SFTP.
int KESTServiceFileServiceReload(void);

QLIB_END_DECLS

#endif
