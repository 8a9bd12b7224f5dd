#ifndef KEST_STORAGE_SPACE_POOL_H
#define KEST_STORAGE_SPACE_POOL_H

// The key/value store inside each storage pool: the logical volume
// "kest_vg_reserved_area" of the pool's volume group. A 72-byte header (the
// magic, then version and live-record count as big-endian u32), then records
// of a 1024-byte key and a 1024-byte value, both NUL-padded. A record keyed
// "@deleted" is a free slot; live and free records may alternate.

#include <stdint.h>

#include "kest_lvm.h"
#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szhash.h"

#define KEST_POOL_META_MAGIC "KESTRAVA_POOL_META_SUPER_BLOCK"
#define KEST_POOL_META_LV_NAME "kest_vg_reserved_area"
#define KEST_POOL_META_DELETED "@deleted"
#define KEST_POOL_META_VERSION 1
#define KEST_POOL_META_MAGIC_SIZE 64
#define KEST_POOL_META_HEADER_SIZE 72
#define KEST_POOL_META_FIELD_SIZE 1024  // a key or a value on the store
#define KEST_POOL_META_PATH_SIZE 260

typedef struct _KEST_POOL_META_HEADER {
    char szMagic[KEST_POOL_META_MAGIC_SIZE + 1];  // room for its end
    uint32_t version;                             // host order
    uint32_t count;                               // live records
} KEST_POOL_META_HEADER;

// An open store; the caller zeroes it before the opening.
typedef struct _KEST_POOL_META {
    int fd;  // -1 when not open
    char szPath[KEST_POOL_META_PATH_SIZE];
    KEST_POOL_META_HEADER header;
} KEST_POOL_META;

// The operations of one store format, filled by the opening. Each reads the
// records from where the descriptor stands (72 after the opening), so one
// operation is called per opening.
typedef struct _KEST_POOL_META_OPS {
    // 0; -1 (QLIB_ERR_POOL_META_CONFLICT when a live record has the key).
    int (*Add)(KEST_POOL_META *pMeta, const char *szKey, const char *szValue);
    // 1 found (out written), 0 absent, -1.
    int (*GetValueByKey)(KEST_POOL_META *pMeta, const char *szKey, char *szOut, int outSize);
    int (*GetKeyByValue)(KEST_POOL_META *pMeta, const char *szValue, char *szOut, int outSize);
    // 1 done, 0 absent, -1.
    int (*ReplaceValue)(KEST_POOL_META *pMeta, const char *szKey, const char *szValue);
    int (*Delete)(KEST_POOL_META *pMeta, const char *szKey);
    // Every live record into the hash (key to value): 0 or -1.
    int (*EnumToHash)(KEST_POOL_META *pMeta, PQLIBSZHASH *ppHash);
} KEST_POOL_META_OPS;

// A lookup by key, or (without one) by value.
typedef struct _KEST_POOL_META_QUERY {
    const char *szKey;
    const char *szValue;
} KEST_POOL_META_QUERY;

// What names a logical volume of a pool (KESTSpacePoolLvNameParse).
typedef struct _KEST_POOL_LV_REQUEST {
    const KEST_BLOCK *pBlock;    // the pool's superblock; needed for "lv"
    const LVM_LV_INFO *pLvInfo;  // its name is used
    const char *szVgPath;        // "/dev/vg1"
} KEST_POOL_LV_REQUEST;

QLIB_BEGIN_DECLS

// `length` (1 to 4) bytes from the descriptor's position as a big-endian
// number: 0, or -1 (logged; a short read sets *pValue to 0).
int KESTSpaceBlockIntRead(int fd, uint32_t *pValue, int length);
// Magic, version and count from the descriptor's position; the magic is not
// checked. 0 or -1.
int KESTSpacePoolMetaHeaderRead(int fd, KEST_POOL_META_HEADER *pHeader);
// Writes the store's header at the descriptor's position: 0 or -1.
int KESTSpacePoolMetaHeaderSet(const KEST_POOL_META *pMeta);
// Closes an open store: the result of close, or 0 when there is none.
int KESTSpacePoolMetaClose(KEST_POOL_META *pMeta);

// Opens "<pool path>/kest_vg_reserved_area" with open(2)'s flags, checks the
// header and fills the operations of its version: 0 with the descriptor at
// 72, or -1 with it closed and -1.
int KESTSpacePoolMetaOpen(const char *szPoolPath, int flags, KEST_POOL_META *pMeta,
                          KEST_POOL_META_OPS *pOps);
// Every live record of the pool's store into the caller's hash: 0 or -1.
int KESTSpacePoolMetaEnum(const char *szPoolPath, PQLIBSZHASH *ppHash);
// The value of the query's key (or the key of its value) into out, which is
// written only when a record is found: 0 found or not, -1.
int KESTSpacePoolMetaGet(const char *szPoolPath, const KEST_POOL_META_QUERY *pQuery, char *szOut,
                         int outSize);
// Deletes one key from the pool's store (its slot freed, the count
// lowered): 0, also when the store has no such key; -1 (nothing changed
// when the store does not open).
int KESTSpacePoolMetaDelete(const char *szPoolPath, const char *szKey);

// ---- Names ----

// Name kinds of KESTSpacePathUnusedGet.
#define SPACE_UNUSED_VOLUME 1   // "/volume%d"
#define SPACE_UNUSED_MD 2       // "/dev/md%d", 2 to 100
#define SPACE_UNUSED_VG 3       // "/dev/vg%d" from 1
#define SPACE_UNUSED_POOL_VG 4  // "/dev/vg%d" from 1000
#define SPACE_UNUSED_REUSE 5    // "reuse_%d"
#define SPACE_UNUSED_SSD 6      // "ssd_%d"
#define SPACE_UNUSED_MD_LAST 100

// Appends `count` names of the kind that nothing uses yet, in increasing
// order: 0 (fewer or none when a source cannot be read), or -1.
int KESTSpacePathUnusedGet(int kind, int count, PQLIBSZLIST *ppList);
// The reference path and space type a logical volume of a pool serves:
// 0 (out and type untouched for the store itself), or -1.
int KESTSpacePoolLvNameParse(const KEST_POOL_LV_REQUEST *pRequest, char *szOut, int outSize,
                             int *pType);

QLIB_END_DECLS

#endif
