#ifndef KEST_SERVICES_PORT_CONFLICT_H
#define KEST_SERVICES_PORT_CONFLICT_H

// Whether ports a service definition wants are used already: by the router's
// port-forwarding rules (/etc/portforward/rule.conf), the services the
// firewall knows, the appliance's own services configured in
// /etc/kestinfo.conf, or sockets bound now and the web server's virtual
// hosts. A service never conflicts with itself: the caller names the
// services whose own ports do not count.

#include <stddef.h>
#include <stdint.h>

#include "kest_service_conf.h"
#include "qlib_defs.h"

#define KEST_VHOST_HTTP_CONF "/usr/kest/etc/httpd-vhost.conf-user"
#define KEST_VHOST_HTTPS_CONF "/usr/kest/etc/httpd-ssl-vhost.conf-user"

// The conflict sources (the writer's target flags); 0x1 selects none here.
#define KEST_PORT_SOURCE_RULES 0x2
#define KEST_PORT_SOURCE_FIREWALL 0x4
#define KEST_PORT_SOURCE_BUILTIN 0x8
#define KEST_PORT_SOURCE_IN_USE 0x10

// One virtual host of the web server.
typedef struct KEST_VHOST_INFO {
    int32_t type;  // 0 from the http file, 1 from the https file
    int32_t port;
    char server_name[256];
    char doc_root_name[256];  // the last component of its document root
    struct KEST_VHOST_INFO *next;
} KEST_VHOST_INFO;

QLIB_BEGIN_DECLS

// Checks the ports ("21, 8000:8010") for the protocols ("tcp", "udp" or both,
// by commas) against the selected sources, passing over the services the skip
// list names (by blanks or commas). Conflicting pieces of the rule, firewall
// and built-in sources are added to *ppConflicts, which the caller frees
// either way. 1 on a conflict, 0 when there is none, -1 on error (QLIB_ERR_BAD_PARAMETER for
// missing texts or flags outside 1..31).
int KESTServiceIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocols,
                              int flags, KEST_SERVICE_CONF_PORT **ppConflicts);
// Adds the port of one key of /etc/kestinfo.conf to the set ("ftplowport" or
// "ftphighport": the passive range); nothing when it is absent. 0, or -1.
int GetServicePort(const char *szKey, QLIB_PORT_RANGE *pSet);
// The ports of the "Listen" lines of a virtual-host file, up to max: their
// number (0 when the file cannot be opened), or -1 for more lines than max.
int KESTVHostPortGet(const char *szPath, int *pPorts, int max);
// Both virtual-host files as a new list in *ppList, the http hosts first; a
// host without a server name or document root, or serving "*", is left out.
// The number listed, or -1.
int KESTVHostInfoGet(KEST_VHOST_INFO **ppList);
void KESTVHostInfoListFree(KEST_VHOST_INFO *pList);

QLIB_END_DECLS

#endif
