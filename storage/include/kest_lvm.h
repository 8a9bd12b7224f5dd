#ifndef KEST_STORAGE_LVM_H
#define KEST_STORAGE_LVM_H

// LVM2 volume groups, physical and logical volumes as the storage pools use
// them: a group "vgN" at "/dev/vgN" on md arrays, its volumes and iSCSI LUNs
// logical volumes. The queries read the LVM tools' output; the commands run
// the tools and `dmsetup`.

#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

#define LVM_NAME_SIZE 64
#define LVM_PATH_SIZE 128
#define LVM_UUID_SIZE 256
#define LVM_LV_NAME_SIZE 128
#define LVM_LV_PATH_SIZE 257
#define LVM_LV_DM_PATH_SIZE 269
#define LVM_LV_REFERENCE_SIZE 1024

// One logical volume; lists are linked through pNext.
typedef struct _LVM_LV_INFO {
    char szName[LVM_LV_NAME_SIZE];
    char szPath[LVM_LV_PATH_SIZE];  // "<group path>/<name>"
    char szUUID[LVM_UUID_SIZE];
    char szDmPath[LVM_LV_DM_PATH_SIZE];       // "/dev/mapper/<group>-<name>", from the space map
    char szReference[LVM_LV_REFERENCE_SIZE];  // the space path it serves, from the space map
    int32_t type;                             // space type: 1 volume, 2 iSCSI LUN
    uint64_t size;                            // bytes
    struct _LVM_LV_INFO *pNext;
} LVM_LV_INFO;

// The volume group of a storage pool as the space list carries it;
// reference-counted (0 or 1: one holder).
typedef struct _LVM_VG_INFO {
    int32_t refCount;
    char szName[LVM_NAME_SIZE];
    char szPath[LVM_PATH_SIZE];
    char szUUID[LVM_UUID_SIZE];
    int32_t designedPvCount;
    uint64_t totalSize;  // bytes
    uint64_t freeSize;
    uint64_t extentSize;
    int32_t status;       // 1 when the group is normal, else 0
    PQLIBSZLIST pPvList;  // device paths
    LVM_LV_INFO *pLvList;
} LVM_VG_INFO;

// A volume group as the LVM tools report it.
typedef struct _LVM_VG_SB {
    char szName[LVM_NAME_SIZE];
    char szPath[LVM_PATH_SIZE];  // "/dev/<name>"
    char szUUID[LVM_UUID_SIZE];
    uint64_t size;  // bytes
    uint64_t free;
    uint64_t extentSize;
    PQLIBSZLIST pPvList;  // device paths
    LVM_LV_INFO *pLvList;
} LVM_VG_SB;

typedef struct _LVM_VG_SB_LIST {
    LVM_VG_SB *pVgSb;
    struct _LVM_VG_SB_LIST *pNext;
} LVM_VG_SB_LIST;

// What KESTLvmVgSbListSearch looks for; either text may be null.
typedef struct _LVM_VG_SB_SEARCH {
    const char *szUUID;
    const char *szPvPath;
} LVM_VG_SB_SEARCH;

// One physical volume as `pvs` reports it.
typedef struct _LVM_PV_SB {
    char szPvName[LVM_PATH_SIZE];
    char szVgPath[LVM_PATH_SIZE];  // "/dev/<group>" for a group named "vg..."; else empty
    char szVgUUID[LVM_UUID_SIZE];
    int32_t pvCount;  // physical volumes of its group
} LVM_PV_SB;

typedef struct _LVM_PV_SB_LIST {
    LVM_PV_SB *pPvSb;
    struct _LVM_PV_SB_LIST *pNext;
} LVM_PV_SB_LIST;

// A group or volume path taken apart.
typedef struct _LVM_PATH_INFO {
    int32_t vgNum;
    char szVgPath[LVM_PATH_SIZE];     // "/dev/vgN"
    char szVgName[LVM_NAME_SIZE];     // "vgN"
    char szLvName[LVM_LV_PATH_SIZE];  // empty for a group path
} LVM_PATH_INFO;

#ifdef __cplusplus
static_assert(sizeof(LVM_PV_SB) == 516, "LVM_PV_SB is 516 bytes");
static_assert(__builtin_offsetof(LVM_LV_INFO, type) == 1936 &&
                  __builtin_offsetof(LVM_LV_INFO, size) == 1944 &&
                  __builtin_offsetof(LVM_LV_INFO, pNext) == 1952,
              "LVM_LV_INFO fields in their order");
static_assert(__builtin_offsetof(LVM_VG_INFO, designedPvCount) == 452 &&
                  __builtin_offsetof(LVM_VG_INFO, totalSize) == 456 &&
                  __builtin_offsetof(LVM_VG_INFO, status) == 480 &&
                  __builtin_offsetof(LVM_VG_SB, size) == 448 &&
                  __builtin_offsetof(LVM_VG_SB, pPvList) == 472,
              "group records in their order");
static_assert(__builtin_offsetof(LVM_PATH_INFO, szLvName) == 196 && sizeof(LVM_PATH_INFO) == 456,
              "LVM_PATH_INFO");
#if defined(__arm__)
static_assert(sizeof(LVM_LV_INFO) == 1960 && sizeof(LVM_VG_INFO) == 496 && sizeof(LVM_VG_SB) == 480,
              "the records of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// ---- Records ----

// A zeroed record, or null.
LVM_LV_INFO *KESTLvmLvInfoAlloc(void);
// Appends at the tail: 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTLvmLvInfoPush(LVM_LV_INFO **ppList, LVM_LV_INFO *pInfo);
void KESTLvmLvInfoListFree(LVM_LV_INFO *pList);
// A copy of every record in order, or null.
LVM_LV_INFO *KESTLvmLvInfoListDup(const LVM_LV_INFO *pList);

// A zeroed record with an empty physical-volume list, or null.
LVM_VG_INFO *KESTLvmVgInfoAlloc(void);
// Releases one reference; the last frees the lists and the record.
void KESTLvmVgInfoFree(LVM_VG_INFO *pInfo);

LVM_VG_SB *KESTLvmVgSbAlloc(void);
void KESTLvmVgSbFree(LVM_VG_SB *pVgSb);
void KESTLvmVgSbListFree(LVM_VG_SB_LIST *pList);

// Puts the node at the head: 0, or -1.
int KESTLvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPvSb);
void KESTLvmPvSbListFree(LVM_PV_SB_LIST *pList);

// ---- Queries ----

// Every volume group, in reverse order of `vgs`: the count, 0 on a model
// without RAID support (nothing run), -1.
int KESTLvmVgSbEnum(LVM_VG_SB_LIST **ppList);
// The logical and the physical volumes of a group: 0 or -1.
int KESTLvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppList);
int KESTLvmVgSbEnumPv(const char *szVgPath, PQLIBSZLIST *ppList);
// 1 found (*ppFound), 0 not (*ppFound null), -1.
int KESTLvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_SEARCH *pCriteria,
                          LVM_VG_SB **ppFound);
// Every physical volume, in reverse order of `pvs`: the lines read, or -1.
int KESTLvmPvSbEnum(LVM_PV_SB_LIST **ppList);
// One `pvs` line into the record: 0, or -1.
int KESTLvmPvParseLine(const char *szLine, LVM_PV_SB *pPvSb);
// The uuid of a logical volume: 0 (the buffer filled when `lvs` answered), -1.
int KESTLvmLvUUIDGet(const char *szLvPath, char *szBuf, int cbBuf);
// "/dev/<group>/<volume>" of the logical volume on the device: 0, or -1.
int KESTLvmGetLvPath(const char *szDevice, char *szBuf, int cbBuf);
// "/dev/vgN" or "/dev/vgN/<volume>" taken apart: 0, or -1.
int KESTLvmPathParse(const char *szPath, LVM_PATH_INFO *pInfo);

// ---- Commands ----
// Each answers 0 when its tool exited normally with 0, else -1 (logged with
// the command line). Callers hold the space locks around them.

// vgchange -ay / -an of the group, or of every group for null.
int KESTLvmVgActivate(const char *szVgPath);
int KESTLvmVgDeactivate(const char *szVgPath);
int KESTLvmPvCreate(const char *szDevice);
int KESTLvmPvRemove(const char *szDevice);
int KESTLvmVgExpand(const char *szVgPath, const char *szDevice);
// Removes the group and its folder; refuses (QLIB_ERR_BAD_PARAMETER, nothing run) any path
// but exactly "/dev/vg<number>".
int KESTLvmVgRemove(const char *szVgPath);
// Grows the volume to sizeMB, or by every free extent for 0; the tool's
// output goes to /var/log/lv_log_expand.
int KESTLvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t sizeMB);
int KESTLvmLvRemove(const char *szVgPath, const char *szLvName);
int KESTLvmPvscan(void);
// The group, the physical volumes of the list (may be null) and the group's
// mapper devices, each step whatever the one before did: 0.
int KESTLvmRemove(const char *szVgPath, const QLIBSZLIST *pPvList);
// Removes the mapper devices "vg<N>-..." of the group and its folder; a path
// other than exactly "/dev/vg<number>" is left alone.
void KESTLvmRemoveDev(const char *szVgPath);
// Tears down the LVM above a device: snapshot mounts, its volume, its group,
// the physical volume. 0 (also when it carries none), -1.
int KESTLvmRmLvPath(const char *szDevice);
// Removes every physical volume on a disk (not on an md device) with its
// group, until a scan finds none: 0, or -1 when some remain after ten passes.
int KESTLvmPvRemoveAllOnDisks(void);

QLIB_END_DECLS

#endif
