#ifndef KEST_CORE_QLIB_SZHASH_H
#define KEST_CORE_QLIB_SZHASH_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// A text-to-text hash in one heap block: a five-word header, the slots (a key
// and a value offset each) and an arena into which every key and value is
// copied, key, NUL, value, NUL. Offsets count from the block's start (0 is
// none), so the block is the same on every host.
//
// A slot is empty when both offsets are 0, live when the key is set and
// removed when only the value is. Arena bytes are never reused until the hash
// is cleared or grows. The slot order is the order in which a configuration
// section's keys are written back, so the home slot and the probing are part
// of the file format.
typedef struct QLIBSZHASH {
    uint32_t cbArena;  // bytes of the arena
    uint32_t cbFree;   // arena bytes not yet used
    uint32_t nSlot;    // slots
    uint32_t nItem;    // live keys
    uint32_t offNext;  // first unused arena byte
    // QLIBSZHASHSLOT slot[nSlot] follows, then the arena
} QLIBSZHASH, *PQLIBSZHASH;

typedef struct QLIBSZHASHSLOT {
    uint32_t offKey;
    uint32_t offValue;
} QLIBSZHASHSLOT;

#ifdef __cplusplus
static_assert(sizeof(QLIBSZHASH) == 20, "the header is five words");
static_assert(offsetof(QLIBSZHASH, cbFree) == 4 && offsetof(QLIBSZHASH, nSlot) == 8 &&
                  offsetof(QLIBSZHASH, nItem) == 12 && offsetof(QLIBSZHASH, offNext) == 16,
              "header fields in their stored order");
static_assert(sizeof(QLIBSZHASHSLOT) == 8, "a slot is two words");
#endif

QLIB_BEGIN_DECLS

// The counts and slot i as every caller reads them: the key and value of a
// live slot, null for an empty or removed one (or i out of range).
static inline int QLIBCSzHashSlotCount(const QLIBSZHASH *hash)
{
    return hash ? (int)hash->nSlot : 0;
}
static inline int QLIBCSzHashCount(const QLIBSZHASH *hash)
{
    return hash ? (int)hash->nItem : 0;
}
static inline const QLIBSZHASHSLOT *QLIBISzHashSlot(const QLIBSZHASH *hash, int index)
{
    if (hash == NULL || index < 0 || (uint32_t)index >= hash->nSlot) {
        return NULL;
    }
    const QLIBSZHASHSLOT *slots = (const QLIBSZHASHSLOT *)(const void *)(hash + 1);
    return slots[index].offKey != 0 ? &slots[index] : NULL;
}
static inline const char *QLIBCSzHashSlotKey(const QLIBSZHASH *hash, int index)
{
    const QLIBSZHASHSLOT *slot = QLIBISzHashSlot(hash, index);
    return slot ? (const char *)hash + slot->offKey : NULL;
}
static inline const char *QLIBCSzHashSlotValue(const QLIBSZHASH *hash, int index)
{
    const QLIBSZHASHSLOT *slot = QLIBISzHashSlot(hash, index);
    return slot ? (const char *)hash + slot->offValue : NULL;
}

// A new hash of 31 slots and an arena of max(size, 512) bytes, or null.
PQLIBSZHASH QLIBCSzHashAlloc(int size);
// A new hash of the given slots and arena bytes, or null (QLIB_ERR_OUT_OF_MEMORY).
PQLIBSZHASH QLIBCSzHashAllocEx(int nSlot, int cbArena);
void QLIBCSzHashFree(PQLIBSZHASH hash);
// Removes every key; the block stays. Returns the hash.
PQLIBSZHASH QLIBCSzHashClear(PQLIBSZHASH hash);

// The value of key, or null when absent (no error is set).
const char *QLIBCSzHashGetValue(const QLIBSZHASH *hash, const char *key);
// Inserts key or replaces its value; the hash may grow and move. The slot of
// the key, or -1 (QLIB_ERR_OUT_OF_MEMORY when growing failed; null arguments set nothing).
int QLIBCSzHashSetValue(PQLIBSZHASH *ppHash, const char *key, const char *value);
// Removes key and returns its value, readable until the hash is cleared or
// grows; null when absent.
const char *QLIBCSzHashRemoveKey(PQLIBSZHASH hash, const char *key);
// The number of keys; with a list, every key is pushed onto it in slot order.
// -1 for a null hash or a failed push.
int QLIBCSzHashEnumKey(const QLIBSZHASH *hash, PQLIBSZLIST *ppList);

// Writes "[section]\n" when a section is given, then every live pair in slot
// order with the format (default "%s=%s\n", key first). 0 or -1. Refused with
// QLIB_ERR_BAD_PARAMETER before anything is written: a format that is no key line
// (QLIBIFileCheckFormat), a section name or value holding CR or LF, a key
// that would not read back as itself (qlib_file.h). A failed write QLIB_ERR_WRITE_FAILED.
int QLIBCSzHash2File(FILE *file, const char *section, const QLIBSZHASH *hash, const char *format);

QLIB_END_DECLS

#endif
