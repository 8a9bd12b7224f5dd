#ifndef KEST_STORAGE_SPACE_LIST_H
#define KEST_STORAGE_SPACE_LIST_H

// The list of storage spaces as every component reads it, and the files it
// is built from:
//
// - the space map "/tmp/space/space_mapping.xml": which spaces exist and what
//   they are built from, stored whole under the lock lock_space with a dated
//   copy in /etc/space (the newest 20 kept);
// - the building files "/tmp/space/space_building_<pid>_<n>" that the
//   processes building a space keep about it;
// - the space-meta file "/tmp/space/space_meta.status": a section per space
//   with its description and reuse id.
//
// The enumeration joins the map with the running arrays and volume groups,
// the builds and the virtual-space layers.

#include <stdint.h>
#include <time.h>

#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"
#include "shared_names.h"

// Their names in the folder, and their paths.
#define SPACE_MAP_NAME "space_mapping.xml"
#define SPACE_META_NAME "space_meta.status"
#define SPACE_MAP_FILE SPACE_TMP_FOLDER "/" SPACE_MAP_NAME
#define SPACE_HISTORY_FOLDER "/etc/space"
#define SPACE_HISTORY_KEEP 20
#define SPACE_META_FILE SPACE_TMP_FOLDER "/" SPACE_META_NAME

// ---- Building files ----

#define SPACE_BUILD_REUSE_ID_SIZE 128

// Build tasks. The building processes own the codes; the names say what the
// list does with each: a new space is listed while it is made, a held space
// is unusable until its build ends, and a cache build shows on the cache.
#define SPACE_BUILD_TASK_CREATE 1            // a new space on arrays made from its disks
#define SPACE_BUILD_TASK_NEW_SPACE 2         // a new space
#define SPACE_BUILD_TASK_CACHE_HELD 3        // a volume's cache; the volume held
#define SPACE_BUILD_TASK_NEW_SPACE_HELD 15   // a new space, held
#define SPACE_BUILD_TASK_NEW_SPACE_OTHER 17  // a new space, as SPACE_BUILD_TASK_NEW_SPACE
#define SPACE_BUILD_TASK_CACHE 18            // a volume's cache

// Build steps with a progress of their own.
#define SPACE_BUILD_STEP_DISK_COPY 2
#define SPACE_BUILD_STEP_RAID_FIRST 3  // to _RAID_LAST: arrays (re)built
#define SPACE_BUILD_STEP_RAID_LAST 5
#define SPACE_BUILD_STEP_MKFS 6
#define SPACE_BUILD_STEP_FS_EXPAND 7

typedef struct _SPACE_BUILD_INFO {
    int32_t pid;         // the building process
    int32_t fileNum;     // the second number of the file's name
    int32_t spaceType;   // SPACE_TYPE_*
    int32_t deviceType;  // SPACE_DEVICE_TYPE_*
    int32_t buildTask;   // SPACE_BUILD_TASK_*
    int32_t step;        // SPACE_BUILD_STEP_*, among others
    char szSpacePath[SPACE_PATH_SIZE];
    // Disk copy: the first item holds disk devices separated by blanks; array
    // steps: md device paths; file-system creation and expansion: the first
    // item is the device being formatted or expanded.
    PQLIBSZLIST pBuildingDevices;
    PQLIBSZLIST pDisks;
    char szPoolPath[SPACE_DEV_PATH_SIZE];
    int32_t raidLevel;  // RAID_LEVEL_*
    int32_t addSpare;   // non-zero: the last disk becomes a spare
    char szReuseSpaceId[SPACE_BUILD_REUSE_ID_SIZE];
    struct _SPACE_BUILD_INFO *pNext;
    char szTargetSpacePath[SPACE_PATH_SIZE];
} SPACE_BUILD_INFO;

// Where a set of disks is (KESTSpaceDiskListContainerType).
typedef struct _SPACE_DISK_CONTAINER {
    int32_t containerType;  // SPACE_CONTAINER_*
    int32_t internalCount;
    int32_t eboxCount;
} SPACE_DISK_CONTAINER;

// ---- Space-meta records ----

#define SPACE_META_PATH_SIZE 128
#define SPACE_META_REUSE_ID_SIZE 128
#define SPACE_META_DESC_SIZE 512

typedef struct _SPACE_META {
    char szSpacePath[SPACE_META_PATH_SIZE];  // the device path of the space
    char szReuseSpaceId[SPACE_META_REUSE_ID_SIZE];
    char szDescription[SPACE_META_DESC_SIZE];
    struct _SPACE_META *pNext;
} SPACE_META;

// Every set field must be equal for a record to match.
typedef struct _SPACE_META_FILTER {
    const char *szSpacePath;
    const char *szReuseSpaceId;
    const char *szDescription;
} SPACE_META_FILTER;

#ifdef __cplusplus
static_assert(__builtin_offsetof(SPACE_BUILD_INFO, szSpacePath) == 24 &&
                  __builtin_offsetof(SPACE_BUILD_INFO, pBuildingDevices) % sizeof(void *) == 0,
              "SPACE_BUILD_INFO fields in their order");
static_assert(sizeof(SPACE_DISK_CONTAINER) == 12, "three 32-bit fields");
static_assert(__builtin_offsetof(SPACE_META, szDescription) == 256 &&
                  __builtin_offsetof(SPACE_META, pNext) == 768,
              "SPACE_META fields in their order");
#if defined(__arm__)
static_assert(sizeof(SPACE_BUILD_INFO) == 820 && sizeof(SPACE_META) == 772,
              "the records of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// ---- The space map ----

// Reads a map file (its name must contain ".xml") into a list of raw
// records in file order: their number; 0 with the list pointer untouched
// when the file does not exist; -1 with no list when it cannot be parsed or
// its root is not "spaces".
int KESTSpaceMapFileParse(const char *szFile, SPACE_INFO **ppList);
// Stores a list (its space paths already "@storage_pool", "@unused" or
// "@ssd_cache:<uuid>" where the type asks) under lock_space: the map file,
// a dated history copy with the member disks, then the space-meta file. 0,
// or -1 when the map or the history copy could not be written.
int KESTSpaceMapFileStore(const SPACE_INFO *pList, const SPACE_META *pMetaList);
// Rebuilds the map and the space-meta file from the running arrays, their
// disks' superblocks, the volume groups and the pools' metadata: the number
// of spaces stored, or -1.
int KESTSpaceMapFileDump(void);

// ---- Building files ----

// The builds whose process is alive, into *ppList (which must be null);
// files of processes gone are deleted. 0, or -1 with no list.
int KESTSpaceBuildFileGet(SPACE_BUILD_INFO **ppList);
// A zeroed record with its two empty lists, or null.
SPACE_BUILD_INFO *KESTSpaceBuildFileObjectAlloc(void);
void KESTSpaceBuildFileObjectFree(SPACE_BUILD_INFO *pList);
// The first record becomes the head, every later one follows the head
// directly; a null record is ignored. 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTSpaceBuildFileObjectPush(SPACE_BUILD_INFO **ppList, SPACE_BUILD_INFO *pInfo);

// ---- Single fields ----

// Bytes of a block device. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OPEN_FAILED, QLIB_ERR_IO).
int KESTSpaceDeviceSizeGet(const char *szDevPath, uint64_t *pSize);
// Where the disks or partitions of the list are. 0 with the result filled,
// or -1 (also for a list of neither kind, the counts stored then).
int KESTSpaceDiskListContainerType(const QLIBSZLIST *pDisks, SPACE_DISK_CONTAINER *pResult);

// ---- Enumeration and lookup ----

// The spaces that match the filter (every field optional) into *ppList,
// which must be null: their number, or -1 with no list.
int KESTSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList);
// The spaces of one device path: 1 with the list, 0 when none, -1.
int KESTSpaceInfoGet(const char *szDevPath, SPACE_INFO **ppList);
// The first record of the list that matches: 1 (*ppFound set when given), 0
// (*ppFound null), -1 for a null filter.
int KESTSpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound);
// 1 when the disks lie in more than one enclosure, else 0.
int KESTSpaceIsCrossEBox(const QLIBSZLIST *pDisks);

// ---- Space-meta records ----

// A zeroed record, or null (QLIB_ERR_OUT_OF_MEMORY).
SPACE_META *KESTSpaceMetaAlloc(void);
void KESTSpaceMetaFree(SPACE_META *pList);
// Appends at the tail: 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTSpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta);
// Writes the space-meta file from the list. 0, or -1.
int KESTSpaceMetaDump2File(const SPACE_META *pList);
// Appends the records of the space-meta file that match the filter (both
// optional) to *ppList: their number (0 and the pointer untouched when the
// file does not exist), or -1.
int KESTSpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList);
// The records of the space-meta file for one space path, appended to
// *ppList: 0, or -1 (QLIB_ERR_SECTION_EMPTY when there is none).
int KESTSpaceMetaGet(const char *szSpacePath, SPACE_META **ppList);
// The first record that matches: 1 (*ppFound set when given), 0 when none
// does or the filter is null (QLIB_ERR_BAD_PARAMETER).
int KESTSpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound);

QLIB_END_DECLS

#endif
