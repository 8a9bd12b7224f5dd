#ifndef KEST_SHARES_NFS_H
#define KEST_SHARES_NFS_H

// NFS export rules. /etc/exports holds the rules of share paths (beginning
// with "/volume") in the exports(5) syntax, one line per path and one client
// per rule. /etc/exports_map holds the rules of volumes on USB and eSATA
// disks (and of every volume on models with expansion units) again, keyed
// by the disk's GUID and partition ("GUID|2", "GUID|" for partitions 0 and
// 1), so that they come back with the disk. Writers replace a file by the
// rename of a complete temporary under the exports lock (QLIB_LOCK_EXPORTS); a rule
// whose client is no single exports(5) client is refused (QLIB_ERR_BAD_PARAMETER) and
// nothing is written.

#include <stdint.h>

#include "qlib_defs.h"

#define KEST_NFS_EXPORTS "/etc/exports"
#define KEST_NFS_EXPORTS_MAP "/etc/exports_map"
#define KEST_NFS_PATH_SIZE 508
#define KEST_NFS_HOST_SIZE 1024

// Squash of root.
#define KEST_NFS_SQUASH_NONE 0
#define KEST_NFS_SQUASH_1024 1  // to the anonymous uid 1024
#define KEST_NFS_SQUASH_1025 2  // to the anonymous uid 1025

typedef struct KEST_NFS_RULE {
    char szHost[KEST_NFS_HOST_SIZE];  // one client: a host, a network or a wildcard
    int32_t readWrite;
    int32_t squash;
    int32_t sync;
    struct KEST_NFS_RULE *pNext;
} KEST_NFS_RULE;

typedef struct KEST_NFS_EXT_RULE {
    char szHost[KEST_NFS_HOST_SIZE];
    int32_t readWrite;
    int32_t squash;
    int32_t sync;
    int32_t insecure;  // requests from ports at or above 1024 allowed
    int32_t krb5;      // security flavours allowed
    int32_t krb5i;
    int32_t krb5p;
    int32_t sys;
    struct KEST_NFS_EXT_RULE *pNext;
} KEST_NFS_EXT_RULE;

// The head of either form of rule list: a path or an exports-map key, and
// its rules. One allocation each, freed with the list's free function.
typedef struct KEST_NFS_RULE_LIST {
    char szPath[KEST_NFS_PATH_SIZE];
    union {
        KEST_NFS_RULE *pRule;
        KEST_NFS_EXT_RULE *pExtRule;
    };
} KEST_NFS_RULE_LIST;

// One export entry (a path and one client) as the exports reader gives it
// and the writer takes it.
#define KEST_NFS_EXP_READONLY 0x1
#define KEST_NFS_EXP_INSECURE_PORT 0x2
#define KEST_NFS_EXP_ROOTSQUASH 0x4
#define KEST_NFS_EXP_ALLSQUASH 0x8
#define KEST_NFS_EXP_ASYNC 0x10
#define KEST_NFS_EXP_NOHIDE 0x200
#define KEST_NFS_EXP_NOSUBTREECHECK 0x400
#define KEST_NFS_EXP_NOAUTHNLM 0x800
#define KEST_NFS_EXP_FSID 0x2000
#define KEST_NFS_EXP_CROSSMOUNT 0x4000
#define KEST_NFS_EXP_NOACL 0x8000

#define KEST_NFS_FSLOC_NONE 0
#define KEST_NFS_FSLOC_REFER 1
#define KEST_NFS_FSLOC_REPLICA 2

#define KEST_NFS_FLAVOR_SYS 1
#define KEST_NFS_FLAVOR_KRB5 390003
#define KEST_NFS_FLAVOR_KRB5I 390004
#define KEST_NFS_FLAVOR_KRB5P 390005
#define KEST_NFS_SEC_MAX 4

typedef struct KEST_NFS_FLAVOR {
    const char *szName;
    int32_t number;
} KEST_NFS_FLAVOR;

typedef struct KEST_NFS_SECINFO {
    const KEST_NFS_FLAVOR *pFlavor;  // null ends the list
    int32_t flags;
} KEST_NFS_SECINFO;

typedef struct KEST_NFS_EXPORTENT {
    char *szHost;
    char szPath[1028];
    int32_t flags;  // KEST_NFS_EXP_*
    int32_t anonUid;
    int32_t anonGid;
    int32_t *pSquashUids;  // pairs of ids: ranges
    int32_t nSquashUids;   // ids in the list
    int32_t *pSquashGids;
    int32_t nSquashGids;
    int32_t fsid;
    char *szMountPoint;   // null: none; "": the option without a value
    int32_t fsLocMethod;  // KEST_NFS_FSLOC_*
    char *szFsLocData;
    char *szUuid;
    KEST_NFS_SECINFO secInfo[KEST_NFS_SEC_MAX + 1];
} KEST_NFS_EXPORTENT;

// The exports reader: opens a file (mode "r"), gives its entries in file
// order (null at the end; each valid until the next call) and closes it.
// A missing file has no entries; the end reports -1 when the file could
// not be read or a line does not parse, 0 otherwise.
typedef void (*KEST_NFS_SETEXPORTENT)(const char *szFile, const char *szMode);
typedef KEST_NFS_EXPORTENT *(*KEST_NFS_GETEXPORTENT)(int fromKernel, int fromExports);
typedef int (*KEST_NFS_ENDEXPORTENT)(void);

QLIB_BEGIN_DECLS

void KESTNFSExportentSet(const char *szFile, const char *szMode);
KEST_NFS_EXPORTENT *KESTNFSExportentGet(int fromKernel, int fromExports);
int KESTNFSExportentEnd(void);

// Hands out the reader's three functions: 0 or -1.
int KESTNFSDlOpenFunc(KEST_NFS_SETEXPORTENT *pSet, KEST_NFS_GETEXPORTENT *pGet,
                      KEST_NFS_ENDEXPORTENT *pEnd);
void KESTNFSDlClose(void);

void KESTNFSRuleListFree(KEST_NFS_RULE_LIST *pList);
void KESTNFSExtRuleListFree(KEST_NFS_RULE_LIST *pList);

// 1 with a new list of the entries whose path is exactly the target, 0 when
// none is, -1. The target begins with "/volume" unless the file is the map.
int KESTNFSRuleGet(const char *szFile, const char *szTarget, KEST_NFS_RULE_LIST **ppList);
// The same as basic rules; the target always begins with "/volume".
int KESTNFSPlainRuleGet(const char *szFile, const char *szTarget, KEST_NFS_RULE_LIST **ppList);

// New lists of the other form: basic rules allow sys only, without insecure ports.
int KESTNFSMapRuleToExtRule(const KEST_NFS_RULE_LIST *pList, KEST_NFS_RULE_LIST **ppExtList);
int KESTNFSMapExtRuleToRule(const KEST_NFS_RULE_LIST *pExtList, KEST_NFS_RULE_LIST **ppList);

// Replaces the target's entries (matched ignoring case) by the list's rules,
// or removes them when the list is null. 0 or -1.
int KESTNFSRuleSet(const char *szFile, const char *szTarget, const KEST_NFS_RULE_LIST *pList);
int KESTNFSRuleRemove(const char *szFile, const char *szPath);
int KESTNFSExtRuleSet(const char *szFile, const char *szTarget, const KEST_NFS_RULE_LIST *pExtList);
// /etc/exports for the path (a list head may be passed: its path comes
// first), then the map entry when the path needs one. 0 or -1.
int KESTNFSRuleSetAll(const char *szPath, const KEST_NFS_RULE_LIST *pList);
// Replaces the old path's entries by the list under the list's own path.
int KESTNFSExtRuleSetAll(const char *szOldPath, const KEST_NFS_RULE_LIST *pExtList);
// Moves the old path's rules (read from szFile) to the new path; writes
// /etc/exports whatever file was read. 0 or -1.
int KESTNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath);
// The writer: the file's entries of every other path, then the list's rules
// under the list's path ("/volume" targets) or the target (map keys).
int KESTNFSExportsWrite(const char *szFile, const KEST_NFS_RULE_LIST *pTarget,
                        const KEST_NFS_RULE_LIST *pExtList);
// The map entry of a path: keyed by its disk partition, or by the path
// itself when it lies on no external disk. 0 or -1.
int KESTNFSExportsMapSet(const char *szPath, const KEST_NFS_RULE_LIST *pExtList);
// 1 when the text is not empty and begins with "/volume".
int KESTNFSIsVolumePath(const char *szPath);

QLIB_END_DECLS

#endif
