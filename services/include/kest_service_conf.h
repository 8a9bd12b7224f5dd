#ifndef KEST_SERVICES_SERVICE_CONF_H
#define KEST_SERVICES_SERVICE_CONF_H

// Service definitions: the network services the appliance offers or forwards,
// as the firewall shows them and the router may forward them. They live as
// sections of the definition files in the system directory
// /usr/kest/etc/services.d and the local directory /usr/local/etc/services.d:
//
//   [global]                   optional: version, support_key, run_key
//   [TFTP]                     one section per service, named by its id
//   title="TFTP"
//   title_key="firewall:firewall_service_opt_tftp"
//   desc="TFTP"
//   desc_key="firewall:firewall_service_desc_tftp"
//   port_forward="yes"
//   dst.ports="69/udp"         ports, ranges "first:last", then "/" and
//   src.ports="..."            "tcp", "udp" or both (none: both)
//
// The records are heap nodes chained through `next`; whoever builds a list
// owns it and frees it with the list's free function. This header also holds
// the port-range set the conflict check computes overlaps on, the two-row
// protocol table, and the writer of one definition with its change protocol
// (backup before, rollback on failure, commit on success).

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

#define KEST_SERVICE_CONF_SYS_DIR "/usr/kest/etc/services.d"
#define KEST_SERVICE_CONF_LOCAL_DIR "/usr/local/etc/services.d"
#define KEST_ROUTER_TOOL "/usr/kest/sbin/kestroutertool"
#define KEST_PORTFORWARD_RULES "/etc/portforward/rule.conf"

// Port directions.
#define KEST_SERVICE_PORT_SRC 0
#define KEST_SERVICE_PORT_DST 1
// Protocol bits.
#define KEST_SERVICE_PROTO_TCP 0x1
#define KEST_SERVICE_PROTO_UDP 0x2

// One port or one range, also a list node. All nodes of one list carry the
// same protocol. In a port-range set a node's kind and protocol are 0 and a
// single port's end equals its begin; elsewhere a single port's end is 0.
typedef struct KEST_SERVICE_CONF_PORT {
    uint32_t kind;      // KEST_SERVICE_PORT_SRC or _DST
    uint32_t is_range;  // 0: the port `begin`; 1: `begin`..`end` inclusive
    uint32_t protocol;  // KEST_SERVICE_PROTO_* bits, at least one
    int32_t begin;
    int32_t end;
    struct KEST_SERVICE_CONF_PORT *next;
} KEST_SERVICE_CONF_PORT;

// One service definition, also a list node. Texts are cut to their fields.
typedef struct KEST_SERVICE_CONF_SECTION {
    char id[256];                // the section name
    char title_key_section[64];  // "title_key" before its ":"
    char title_key_name[128];    // and after it
    char title[128];
    char desc_key_section[64];
    char desc_key_name[128];
    char desc[128];
    int32_t port_forward;               // 1: may be offered for router forwarding
    KEST_SERVICE_CONF_PORT *src_ports;  // kind 0; may be empty
    KEST_SERVICE_CONF_PORT *dst_ports;  // kind 1; at least one when complete
    struct KEST_SERVICE_CONF_SECTION *next;
} KEST_SERVICE_CONF_SECTION;

// A set of ports as sorted, disjoint, not touching ranges.
typedef struct QLIB_PORT_RANGE {
    int32_t count;
    KEST_SERVICE_CONF_PORT *first;
} QLIB_PORT_RANGE;

// One definition file read.
typedef struct KEST_SERVICE_CONF {
    int32_t version;                      // 0 without a readable [global], 1 when it has no version
    char support_key[128];                // the capability switch the services need
    char run_key[128];                    // the setting that tells whether they run
    KEST_SERVICE_CONF_SECTION *sections;  // in reverse file order
    struct KEST_SERVICE_CONF *next;
} KEST_SERVICE_CONF;

// What one write of a definition does.
#define KEST_SERVICE_RESTART_NONE 1        // restart_mode: write only
#define KEST_SERVICE_RESTART_FLAGS 2       // write, then restart what restart_flags names
#define KEST_SERVICE_RESTART_FIREWALL 0x1  // restart_flags
#define KEST_SERVICE_RESTART_ROUTER 0x2
#define KEST_SERVICE_OP_WRITE 1           // operation; 2 and 3 write no section
#define KEST_SERVICE_TARGET_FIREWALL 0x1  // target_flags, also the conflict sources
#define KEST_SERVICE_TARGET_ROUTER 0x2
#define KEST_SERVICE_TARGET_CONF 0x4
#define KEST_SERVICE_TARGET_BUILTIN 0x8
#define KEST_SERVICE_TARGET_IN_USE 0x10
#define KEST_SERVICE_DIR_SYS 0x1  // conf_dir
#define KEST_SERVICE_DIR_LOCAL 0x2

typedef struct KEST_SERVICE_CONF_SET_INFO {
    int32_t restart_mode;    // 1..2
    int32_t restart_flags;   // 1..31
    int32_t operation;       // 1..3
    int32_t target_flags;    // 1..31
    char file_name[256];     // one path component inside the chosen directory
    char service_name[256];  // the section written; its own ports never conflict
    int32_t conf_dir;        // 1..3; with bit 0x1 the system directory
} KEST_SERVICE_CONF_SET_INFO;

#ifdef __cplusplus
static_assert(offsetof(KEST_SERVICE_CONF_PORT, end) == 16, "five words, then the link");
static_assert(offsetof(KEST_SERVICE_CONF_SECTION, port_forward) == 896,
              "the seven texts, then the flag");
static_assert(offsetof(KEST_SERVICE_CONF_SET_INFO, conf_dir) == 528 &&
                  sizeof(KEST_SERVICE_CONF_SET_INFO) == 532,
              "the same layout on the 32-bit target");
#endif

QLIB_BEGIN_DECLS

// ---- The protocol table: row 0 bit 1 "tcp", row 1 bit 2 "udp" ----

int KESTServiceProtocolCount(void);
// 0, or -1 (QLIB_ERR_BAD_PARAMETER for a row outside 0..1 or no output).
int KESTServiceProtocolBitGet(int row, int *pBit);
// 0, or -1 (QLIB_ERR_BAD_PARAMETER; QLIB_ERR_RESULT_TOO_LONG when the name does not fit).
int KESTServiceProtocolNameGet(int row, char *szName, int cbName);

// ---- Records ----

// Checks the template (kind and is_range 0 or 1, a protocol bit, a range not
// reversed) and puts a copy at the head of *ppList. 0, or -1 (QLIB_ERR_BAD_PARAMETER,
// QLIB_ERR_OUT_OF_MEMORY).
int KESTServiceComposePortInfo(const KEST_SERVICE_CONF_PORT *pTemplate,
                               KEST_SERVICE_CONF_PORT **ppList);
// Puts a copy of the definition, with copies of its port lists, at the head
// of *ppList. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY; *ppList unchanged).
int KESTServiceComposeSectionInfo(const KEST_SERVICE_CONF_SECTION *pTemplate,
                                  KEST_SERVICE_CONF_SECTION **ppList);
void KESTServiceConfPortListFree(KEST_SERVICE_CONF_PORT *pList);
void KESTServiceConfSectionListFree(KEST_SERVICE_CONF_SECTION *pList);

// ---- Port-range sets; failures are logged, the error state is left alone ----

// A new empty set, or null.
QLIB_PORT_RANGE *QLIBPortRangeCreate(void);
void QLIBPortRangeFree(QLIB_PORT_RANGE *pSet);
// Inserts the node's port or range, merging what it overlaps or touches. The
// caller keeps the node; a single port's end is set to its begin, and a range
// written high to low counts as low to high. 0 or -1.
int QLIBPortRangeAdd(QLIB_PORT_RANGE *pSet, KEST_SERVICE_CONF_PORT *pNode);
// Adds every item of a text such as "80, 443, 8000:8080" (a range either way
// round). 0, or -1 with what came before the failing item added.
int QLIBPortRangeImport(QLIB_PORT_RANGE *pSet, const char *szPorts);
// Adds every node of src. 0 or -1.
int QLIBPortRangeJoin(QLIB_PORT_RANGE *pDst, const QLIB_PORT_RANGE *pSrc);
// Adds the intersection of a and b to out. 0 or -1.
int QLIBPortRangeOverlap(const QLIB_PORT_RANGE *pA, const QLIB_PORT_RANGE *pB,
                         QLIB_PORT_RANGE *pOut);

// ---- Reading definition files ----

// Reads every file of the system directory (dirs bit 0x1) and then the local
// one (0x2), in name order, each to the head of *ppList. The number of files
// read; -1 (QLIB_ERR_BAD_PARAMETER) without a directory bit. A directory that cannot be
// scanned sets QLIB_ERR_OPERATION_FAILED and adds nothing; a file that cannot be read is skipped.
int KESTServiceConfEnum(KEST_SERVICE_CONF **ppList, int dirs);
void KESTServiceConfListFree(KEST_SERVICE_CONF *pList);
// Reads one file into a new record at the head of *ppList. 0 or -1.
int KESTServiceConfGet(const char *szPath, KEST_SERVICE_CONF **ppList);
// Reads one service section into a new definition at the head of *ppList.
// 0 or -1.
int KESTServiceConfSectionGet(const char *szPath, const char *szName,
                              KEST_SERVICE_CONF_SECTION **ppList);
// Parses a port text ("137:139,445/tcp,udp") into a new list in *ppList,
// which must be empty; the list runs in reverse text order. 0, or -1 (QLIB_ERR_BAD_PARAMETER,
// QLIB_ERR_OUT_OF_MEMORY; *ppList stays empty).
int KESTServiceConfPortsGet(const char *szText, int direction, KEST_SERVICE_CONF_PORT **ppList);
// The bits of a protocol list: 1 tcp, 2 udp, 3 both or none given; -1 for any
// other word. Works in place: the text is trimmed, lower-cased and cut at its
// first comma.
int KESTServiceConfProtocolParse(char *szText);
// Writes the list's ports ("443,80", "8000:9000") and protocols ("tcp,udp").
// 0, or -1 (QLIB_ERR_BAD_PARAMETER for mixed or no protocols, QLIB_ERR_RESULT_TOO_LONG when a text
// does not fit).
int KESTServiceConfPortsToStr(const KEST_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts,
                              char *szProtocols, int cbProtocols);

// ---- Writing a definition ----

// Checks the definition's ports against the option's conflict sources, writes
// the section (target 0x4), asks the firewall rules (0x1), registers it with
// the router forwarding (0x2) and restarts (restart_mode 2). 0, or -1 with
// the failing step's code; a definition file this call created is removed
// again on failure. The service name and the definition's id must be section
// names and the file name one path component (QLIB_ERR_BAD_PARAMETER before anything runs).
int KESTServiceConfSectionSet(const KEST_SERVICE_CONF_SET_INFO *pOption,
                              const KEST_SERVICE_CONF_SECTION *pSection);
// Bit 0x1 reloads the firewall rules, 0x2 the router forwarding; either then
// reloads the relay daemon. 0, or -1 (QLIB_ERR_BAD_PARAMETER outside 1..31).
int KESTServiceConfServRestart(int restartFlags);

// The change protocol over the targets an option selects: the chosen
// services.d directory (target 0x4), /etc/firewall (0x1) and the forwarding
// rules (0x2), each copied beside itself as "<target>.tmp.<pid>", so all three
// steps of one change run in one process. 0, or -1.
int KESTServiceConfBackup(const KEST_SERVICE_CONF_SET_INFO *pOption);
int KESTServiceConfCommit(const KEST_SERVICE_CONF_SET_INFO *pOption);
int KESTServiceConfRollback(const KEST_SERVICE_CONF_SET_INFO *pOption);

QLIB_END_DECLS

#endif
