#ifndef KEST_SERVICES_FIREWALL_H
#define KEST_SERVICES_FIREWALL_H

// The firewall's view of the network services and its rules. The services are
// a built-in table of the appliance's own services plus every section of the
// service definition files (kest_service_conf.h); the rules are one file per
// adapter in /etc/firewall ("<adapter>.conf"):
//
//   [ADAPTER...]   policy=<the adapter's default policy>
//   [RULE_7]       ports=<ports> or SYS:<service>,<service>...
//                  enabled=, source=, protocol=, allow=
//
// The packet filter itself is the rc script S01iptables.sh; these functions
// only read the files and ask the script to reload them.

#include <stddef.h>
#include <stdint.h>

#include "kest_service_conf.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

#define KEST_FW_RULES_DIR "/etc/firewall"
#define KEST_FW_RC_SCRIPT "/usr/kest/etc/rc.d/S01iptables.sh"

// Protocol codes: 1 TCP, 2 UDP, 3 both (the port-node bits).
#define KEST_FW_PROTO_TCP 1
#define KEST_FW_PROTO_UDP 2
#define KEST_FW_PROTO_BOTH 3

// Ports of one direction: their protocol code and texts, each a decimal port
// or two joined by "-".
typedef struct KEST_FW_PORTS {
    int32_t protocol;
    PQLIBSZLIST pList;  // null when the service has none
} KEST_FW_PORTS;

// One service, a list node of its own allocation.
typedef struct KEST_FW_SERVICE {
    char szName[64];
    int32_t enabled;          // 1 when the service exists on this model
    int32_t portForward;      // 1 when the router may forward it
    char szTitleSection[64];  // the title's section and key in the interface texts
    char szTitleKey[128];
    char szTitle[128];  // literal title (definition files only)
    char szDescSection[64];
    char szDescKey[128];
    char szDesc[128];   // literal description (definition files only)
    KEST_FW_PORTS dst;  // the ports it listens on
    KEST_FW_PORTS src;  // source ports, when it has any
    struct KEST_FW_SERVICE *pNext;
} KEST_FW_SERVICE;

// A port getter: fills *ppList with the service's port texts, or leaves it
// null when the service has none now. 0, or -1.
typedef int (*KEST_FW_PORT_GETTER)(PQLIBSZLIST *ppList);

// The ports of one direction of a built-in row.
typedef struct KEST_FW_BUILTIN_PORTS {
    int32_t present;
    int32_t protocol;
    const char *szPorts;         // fixed texts "23" or "1234,9997", or null
    KEST_FW_PORT_GETTER getter;  // where the ports come from the settings
} KEST_FW_BUILTIN_PORTS;

// One row of the built-in table; a row without a name ends it.
typedef struct KEST_FW_BUILTIN_SERVICE {
    char szName[64];
    const char *szSupportKey;  // the model switch it needs, or null (always there)
    int32_t enabled;
    int32_t portForward;
    char szDescSection[64];
    char szDescKey[256];
    char szTitleSection[64];
    char szTitleKey[256];
    KEST_FW_BUILTIN_PORTS src;
    KEST_FW_BUILTIN_PORTS dst;
} KEST_FW_BUILTIN_SERVICE;

// One rule of an adapter's file.
typedef struct KEST_FW_RULES {
    int32_t id;       // the number of its RULE_ section
    int32_t enabled;  // 0 or 1
    char szSource[128];
    char *szPorts;     // heap text: ports, or "SYS:" and service names
    int32_t protocol;  // at least 1
    int32_t allow;
    struct KEST_FW_RULES *pNext;
} KEST_FW_RULES;

// One adapter's rules.
typedef struct KEST_FW_INFO {
    char szAdapter[128];
    int32_t policy;
    KEST_FW_RULES *pRules;  // in file order
} KEST_FW_INFO;

QLIB_BEGIN_DECLS

// The 25 built-in rows and the row that ends them.
extern const KEST_FW_BUILTIN_SERVICE KESTFWBuiltinServiceTable[];

// Puts every service at the head of a new list in *ppList: the built-in rows
// in table order, then the definitions as KESTServiceConfEnum reads them, so
// the list holds the definitions first. Services whose ports cannot be had
// are left out. The number listed, or -1 for a null address.
int KESTFWServiceEnum(KEST_FW_SERVICE **ppList);
// The first service of that name (case-sensitive), or null.
KEST_FW_SERVICE *KESTFWServiceFind(KEST_FW_SERVICE *pList, const char *szName);
void KESTFWServiceFree(KEST_FW_SERVICE *pList);

// Splits a text of decimal ports at "," into a new list in *ppList. 0 or -1.
int KESTFWPortsParse(const char *szPorts, PQLIBSZLIST *ppList);
// The port texts ("%d", "%d-%d") of a definition's port list into a new list
// of pOut, and the protocol code of its last node. 0 or -1.
int KESTFWServicePortsConvert(const KEST_SERVICE_CONF_PORT *pPorts, KEST_FW_PORTS *pOut);

// Reads the adapter's rule file of the directory into a new record in *ppInfo
// (an empty record when the adapter has no file), dropping rules that name
// no known service. The number of rules, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_GENERAL).
int KESTFWRuleGetByAdapter(const char *szDir, const char *szAdapter, KEST_FW_INFO **ppInfo);
// A new heap text for a rule's ports: the same text, or for a "SYS:" list the
// names the service list knows; null when none is left or on failure.
char *KESTFWRuleServFilter(const char *szPorts, KEST_FW_SERVICE *pServices);
// 1 when a rule of /etc/firewall names the service in its "SYS:" list, 0 when
// none does, -1 on failure (also for a file of it not named "*.conf").
int KESTFWServCheckExist(const char *szService);
// Runs the packet filter's "force-reload" with "1" or "0" (*pFlag) and the
// directory. 0, or -1 only when the script could not be run.
int KESTFWRulesReload(const char *szDir, const int *pFlag);
// The same for /etc/firewall and flag 0.
int KESTFWRulesReloadDefault(void);

// A new cleared rule with an empty 1024-byte ports text in *ppRule, which
// must be null. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY).
int KESTFWBufRuleInit(KEST_FW_RULES **ppRule);
void KESTFWRulesFree(KEST_FW_RULES *pRules);
void KESTFWInfoFree(KEST_FW_INFO *pInfo);

// 1, 2 and 3 stay; anything else becomes 0.
int KESTFWProtocolNormalize(int protocol);
// Whether the fixed and passive port ranges are offered: always 1.
int KESTFWPortRangeEnabled(void);

// The port getters of the built-in rows, from /etc/kestinfo.conf.
int KESTFWAdminPortGet(PQLIBSZLIST *ppList);
int KESTFWSecureAdminPortGet(PQLIBSZLIST *ppList);
int KESTFWHttpExtraPortGet(PQLIBSZLIST *ppList);
int KESTFWWebDavPortGet(PQLIBSZLIST *ppList);
int KESTFWWebDavsPortGet(PQLIBSZLIST *ppList);
int KESTFWMfpPortGet(PQLIBSZLIST *ppList);
int KESTFWIpcamPortGet(PQLIBSZLIST *ppList);
int KESTFWFtpPortGet(PQLIBSZLIST *ppList);

QLIB_END_DECLS

#endif
