#ifndef KEST_CORE_QLIB_BDB_H
#define KEST_CORE_QLIB_BDB_H

#include <stddef.h>

#include "qlib_db185.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

// Key-value databases on Berkeley DB 1.85 btree files: fast lookup copies of
// the share, user and group files. Keys are stored as given; every value is
// stored obfuscated. Keys beginning with "#" are reserved single records.

// Cursor modes: where QLIBCBdbCursorGet moves next.
enum {
    QLIB_BDB_CURSOR_KEY = 1,  // the first record at or after the given key
    QLIB_BDB_CURSOR_FIRST = 2,
    QLIB_BDB_CURSOR_LAST = 3,
    QLIB_BDB_CURSOR_NEXT = 4,  // the mode of a new handle
    QLIB_BDB_CURSOR_PREV = 5,
};

typedef struct {
    DB *pDb;
    int iCursorType;
} QLIBBDB;

QLIB_BEGIN_DECLS

// Opens the btree file with open(2) flags (O_RDONLY or O_RDWR, O_CREAT,
// O_EXCL, O_TRUNC); fDup 1 allows duplicate keys. Never follows a symbolic
// link. A file that is not a database is removed when the flags were a plain
// read or read-write open, so that the caller rebuilds it (QLIB_ERR_DB_FORMAT). Opened by
// root, the file is given mode 0644: readable by all, written by root only.
QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup);
// Frees the handle in every case; -1 when the close (which writes the cached
// pages) failed.
int QLIBCBdbClose(QLIBBDB *pDb);

// Values come back through caller-owned growable buffers (a pointer, null
// at first, and its size): grown as needed, *pcbData set to the length.
int QLIBCBdbGet(QLIBBDB *pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData);
int QLIBCBdbSet(QLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData);
int QLIBCBdbDelete(QLIBBDB *pDb, const void *pKey, size_t cbKey);
void QLIBCBdbFree(void *pData);

int QLIBCBdbCursorSetType(QLIBBDB *pDb, int iType);
// One step in the handle's cursor mode; in key mode *ppKey/*pcbKey is the
// search key. With fSkipReserved 1, "#" records are stepped over.
int QLIBCBdbCursorGet(QLIBBDB *pDb, int fSkipReserved, void **ppKey, size_t *pcbKey, void **ppData,
                      size_t *pcbData);

// The time of the source file the database was built from.
int QLIBCBdbConfSyncTimeSet(QLIBBDB *pDb, int iTime);
int QLIBIBdbConfSyncTimeGet(QLIBBDB *pDb, int *piTime);
// 1 when the stored time differs from iTime, 0 when equal, -1 when unknown.
int QLIBCBdbIsNeedToRebuild(QLIBBDB *pDb, int iTime);
// Records the modification time of a source file.
int QLIBCBdbFileSyncTimeSet(QLIBBDB *pDb, const char *szFileName);
// The deprecation marker, or -1 when missing.
int QLIBCBdbDeprecatedGet(QLIBBDB *pDb);
int QLIBCBdbDeprecatedSet(QLIBBDB *pDb, int iValue);

int QLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData);
// Copies the descriptor's bytes into the growable buffer, unobfuscated when
// fDecode is set.
int QLIBCBdbDbtCopyOut(const DBT *pDbt, void **ppData, size_t *pcbData, int fDecode);
// The database value obfuscation, its own inverse: clears *pcbData bytes of
// pData, writes the descriptor's bytes transformed and sets *pcbData to their
// length. -1 when *pcbData is too small.
int QLIBCBdbDbtEncode(const DBT *pDbt, void *pData, size_t *pcbData);

// Whole string lists as single values, under "#" (when fReserved) and the
// name upper-cased, stored with its NUL. QLIBCListDBSet is fReserved 1.
int QLIBCListDBSet(QLIBBDB *pDb, const char *szKey, const QLIBSZLIST *pList);
int QLIBCListDBSetEx(QLIBBDB *pDb, const char *szKey, const QLIBSZLIST *pList, int fReserved);
// The stored form: a copy of the block (cbSize >= its size, the rest zero)
// with its header and item offsets little-endian. The caller frees it.
void *QLIBIListDBPack(const QLIBSZLIST *pList, size_t cbSize);
// A new list from a stored value, which is checked first: a corrupt value
// gives null (QLIB_ERR_BAD_FORMAT). The caller frees it with QLIBCSzListFree.
PQLIBSZLIST QLIBCListDBUnpack(const void *pData, size_t cbData);

QLIB_END_DECLS

#endif
