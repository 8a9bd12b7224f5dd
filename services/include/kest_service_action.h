#ifndef KEST_SERVICES_SERVICE_ACTION_H
#define KEST_SERVICES_SERVICE_ACTION_H

// Services switched by their own functions rather than through the service
// mask: the dynamic-DNS daemon, the FTP server's switch and the PPPoE (ADSL)
// connection with its two files, /etc/ppp/pppoe.conf and
// /etc/ppp/pap-secrets (mode 0600).

#include "qlib_defs.h"

// The PPPoE account. Texts end within their fields.
typedef struct KEST_PPPOE_CONF {
    char eth[16];  // the interface: letters, digits, ".", "_", "-"
    char user[256];
    char password[32];
} KEST_PPPOE_CONF;

#ifdef __cplusplus
static_assert(sizeof(KEST_PPPOE_CONF) == 304, "three texts, no padding");
#endif

QLIB_BEGIN_DECLS

// Actions 1 stop, 2 start, 3 restart, 4 reload of ddnsd. 1 done, 0 nothing to
// do (stop and reload while ddnsd does not run), -1 when its script or signal
// failed. Another action does nothing and gives 1.
int KESTServiceDDNSDaemonAction(int action);

// 1 switches the FTP server on ("runftpd" yes, started), 0 off. 0, or -1
// (QLIB_ERR_BAD_PARAMETER for another value, or the write's or the start's failure).
int KESTServiceFTP(int on);
// 1 when "runftpd" is "yes", else 0 (also when it cannot be read).
int KESTServiceFTPIsEnabled(void);
// 1 when it is enabled and ftpd runs, 0 when not, -1 when the settings lock
// or the process list failed.
int KESTServiceFTPIsRunning(void);

// 1 enables and connects PPPoE, 0 disables and disconnects it. 0; 19 when
// adsl-start failed with its own code, -1 on any other failure (QLIB_ERR_BAD_PARAMETER for
// another value); a connection that did not start leaves PPPoE disabled.
int KESTServicePPPoE(int on);
// Writes the account into both files. 0, or -1 (QLIB_ERR_BAD_PARAMETER for a text that does
// not end in its field, a user or password holding TAB, CR or LF, or an
// interface with other characters; nothing is written then).
int KESTServicePPPoEConfSet(const KEST_PPPOE_CONF *pConf);
// Reads the account back; user and password stay empty when no account is
// set. 0 or -1.
int KESTServicePPPoEConfGet(KEST_PPPOE_CONF *pConf);
// 1 when PPPoE is enabled and connected, 0 when not, -1 on failure. A
// connection left over while PPPoE is disabled is stopped; with repair, an
// enabled PPPoE that is not connected is recorded as disabled.
int KESTServicePPPoEStateGet(int repair);

QLIB_END_DECLS

#endif
