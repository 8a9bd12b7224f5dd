#ifndef KEST_SHARES_SHARE_H
#define KEST_SHARES_SHARE_H

// Shares (shared folders): the share record, the database that caches the
// share sections of smb.conf, the lookups the rest of the system makes, and
// the share right map that keeps the settings of shares on external disks.
//
// smb.conf is the authoritative store; the database is rebuilt from it when
// missing, small, replaced by another process or older than it, and smb.conf
// is regenerated whole from the database after a change. Database keys are
// share names upper-cased with their NUL, so lookups ignore case. Readers
// take the smb.conf lock (lock_smb) shared, writers exclusively; the
// database functions themselves take no lock.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qlib_bdb.h"
#include "qlib_defs.h"
#include "qlib_lock.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "shared_names.h"

#define KEST_SMB_CONF "/usr/kest/etc/smb.conf"
#define KEST_SMB_CONF_TMP "/usr/kest/etc/smb.conf.tmp"
#define KEST_SHARE_MAP "/usr/kest/etc/share_right.map"

// The lock of smb.conf and the share database.
#define KEST_SHARE_LOCK_BIT QLIB_LOCK_SMB

// Share names are at most 32 characters; a key holds one upper-cased.
#define KEST_SHARE_NAME_CHARS 32
#define KEST_SHARE_KEY_SIZE 492

// Access of the group "users" (everybody).
#define KEST_SHARE_ACCESS_RO 1
#define KEST_SHARE_ACCESS_RW 2
#define KEST_SHARE_ACCESS_NA 4

// Attribute bits of a record's flags.
#define KEST_SHARE_ENC_MASK 0x3       // encryption state:
#define KEST_SHARE_ENC_DECRYPTED 0x2  //   encrypted, data mounted
#define KEST_SHARE_ENC_LOCKED 0x3     //   encrypted, not mounted
#define KEST_SHARE_AUTODECRYPT 0x4
#define KEST_SHARE_FORBIDDEN 0x8  // nobody may enter while its data moves
#define KEST_SHARE_SERVICE 0x10   // a built-in service's share
#define KEST_SHARE_MEDIAINDEX 0x20
#define KEST_SHARE_FILEINDEX 0x40
#define KEST_SHARE_EDIT_ACL 0x80
#define KEST_SHARE_RECYCLE 0x100
#define KEST_SHARE_RECYCLE_ADMIN 0x200
#define KEST_SHARE_HIDE_UNREADABLE 0x400
#define KEST_SHARE_STATE_BITS 0xF  // the bits ShareNoStateBits tests

// FTP restriction bits.
#define KEST_SHARE_FTP_NO_LIST 0x1
#define KEST_SHARE_FTP_NO_MODIFY 0x2
#define KEST_SHARE_FTP_NO_DOWNLOAD 0x4

// Name types (KESTShareNameTypeGet).
#define KEST_SHARE_NAME_SERVICE 0x01
#define KEST_SHARE_NAME_RESERVED 0x02
#define KEST_SHARE_NAME_USB 0x08
#define KEST_SHARE_NAME_ESATA 0x10

// Section types (KESTShareSectionTypeGet).
#define KEST_SHARE_SECTION_SHARE 0
#define KEST_SHARE_SECTION_RESERVED 1

// Kinds of KESTShareEnum's mask.
#define KEST_SHARE_TYPE_NORMAL 0x1
#define KEST_SHARE_TYPE_USB 0x2
#define KEST_SHARE_TYPE_ESATA 0x4
#define KEST_SHARE_TYPE_ENC_LOCKED 0x100
#define KEST_SHARE_TYPE_ENC_DECRYPTED 0x200
#define KEST_SHARE_TYPE_ALL 0x307

// Built-in service kinds (KESTShareServiceSupported).
#define KEST_SHARE_SERVICE_WEB 1
#define KEST_SHARE_SERVICE_PHOTO 2
#define KEST_SHARE_SERVICE_MEDIA 4
#define KEST_SHARE_SERVICE_NETBKP 8
#define KEST_SHARE_SERVICE_WATCHPOST 16
#define KEST_SHARE_SERVICE_ITUNES 32

// The fixed part as the 32-bit appliance lays it out: what a record's size
// counts and what the database stores, on every build.
#define KEST_SHARE_FIXED_SIZE 52

// One allocation: this fixed part, then the six texts packed behind it in
// the order read list, write list, invalid users, path, comment, name, each
// with its NUL; in a fresh record the name's NUL is the allocation's last
// byte. An absent or empty text takes no bytes and points at the name's NUL.
typedef struct KESTSHARE {
    char *szName;  // as configured (the section name)
    char *szComment;
    char *szPath;          // absolute
    char *szInvalidUsers;  // comma list of users and "@group" entries
    char *szWriteList;
    char *szReadList;
    int32_t accessType;   // KEST_SHARE_ACCESS_*
    int32_t browseable;   // 0 or 1
    int32_t ftpRestrict;  // KEST_SHARE_FTP_* bits
    uint32_t flags;       // KEST_SHARE_* bits
    uint32_t cbAlloc;     // bytes of the allocation (more when a buffer was reused)
    uint32_t cbRecord;    // KEST_SHARE_FIXED_SIZE and the texts' bytes
    uint32_t cbEncKey;    // an encrypted share's key length, 16 or 32; else 32
} KESTSHARE;

#ifdef __cplusplus
static_assert(sizeof(void *) != 4 || sizeof(KESTSHARE) == KEST_SHARE_FIXED_SIZE,
              "the 32-bit layout is the stored fixed part");
#endif

typedef struct KEST_SHARE_DB {
    QLIBBDB *pDb;
} KEST_SHARE_DB;

// The operations of KESTShareDBEnum: start and finish both or neither; the
// filter accepts a share with 0.
typedef struct KEST_SHARE_DB_ENUM_OPS KEST_SHARE_DB_ENUM_OPS;
struct KEST_SHARE_DB_ENUM_OPS {
    int (*start)(const KEST_SHARE_DB_ENUM_OPS *pOps, void *pArg);
    int (*filter)(const KEST_SHARE_DB_ENUM_OPS *pOps, const KESTSHARE *pShare, void *pArg);
    void (*finish)(const KEST_SHARE_DB_ENUM_OPS *pOps);
};

QLIB_BEGIN_DECLS

// ---- Records ----

// A validated copy of the template's texts and numbers, or null: QLIB_ERR_BAD_PARAMETER a
// missing template, name or path, a negative number, CR or LF in a text or a
// path ending in a backslash (either would add lines to smb.conf); QLIB_ERR_BAD_SHARE_NAME a
// bad name; QLIB_ERR_NOT_ON_VOLUME a path not absolute or with a "." or ".." component;
// QLIB_ERR_OUT_OF_MEMORY.
KESTSHARE *KESTShareAlloc(const KESTSHARE *pTemplate);
void KESTShareFree(KESTSHARE *pShare);
// A record from the key/value pairs of one smb.conf share section, its user
// lists cleaned against the account databases; null on failure.
KESTSHARE *ShareAllocFromConf(const char *szName, const QLIBSZHASH *pSection);
// The access type of "guest ok" and "writeable": 1, 2 or 4, or -1 (QLIB_ERR_GENERAL an
// unknown pair, QLIB_ERR_BAD_PARAMETER a missing value).
int KESTShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);
// The two values of an access type, "yes" or "no" each. 0, or -1 (QLIB_ERR_BAD_PARAMETER,
// QLIB_ERR_BAD_SHARE_FTYPE a type without a known bit).
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk,
                        int cbWriteable);
// The bits a share gets from its name.
uint32_t KESTShareNameFlagsGet(const char *szName);
// 1 for a valid share name, else 0.
int BlQLIBIsShareName(const char *szName);
// KEST_SHARE_NAME_* bits, -1 for null.
int KESTShareNameTypeGet(const char *szName);
// 1 for a name of an external disk's share (or any name while expansion
// units are supported), else 0; the name type into *piType when given.
int KESTShareNameIsExternal(const char *szName, int *piType);
// KEST_SHARE_SECTION_*, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTShareSectionTypeGet(const char *szName);
// The text between the first "[" and the last "]" of a line, cut to cbBuf.
// 0 or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);
// "normal", "encrypt", "decrypt" or "other".
const char *ShareStatusStringGet(uint32_t flags);
// 1 when none of KEST_SHARE_STATE_BITS is set.
int ShareNoStateBits(uint32_t flags);
// 1 when the state bits say locked (exactly 3).
int ShareIsLockedState(uint32_t flags);
// 1 when the model supports the built-in service kind, else 0; asked once
// per process.
int KESTShareServiceSupported(int kind);

// ---- The share database ----

// Opens the database at a path into *ppDb (a handle there is replaced): 0
// for an existing file, 1 for a file created and built from smb.conf, -1.
// The live database is rebuilt first when it is missing.
int KESTShareDBOpen(KEST_SHARE_DB **ppDb, const char *szPath);
// The live database, checked and rebuilt when stale, or null.
KEST_SHARE_DB *KESTShareDBOpenDefault(void);
// 0 when current, 1 when reopened or rebuilt and reopened, -1.
int KESTShareDBCheckAndRebuild(KEST_SHARE_DB **ppDb);
// Builds a new live database from smb.conf; a failed build never replaces
// the live one. 0 or -1.
int KESTShareDBRebuild(void);
// Fills the database from an smb.conf stream. 0 or -1.
int KESTShareDBBuild(FILE *pStream, KEST_SHARE_DB *pDb);
// Stores one parsed section: a share (a hash) or a reserved one (a list whose
// first item is its name). 0 or -1.
int ShareDBSetOne(KEST_SHARE_DB *pDb, const QLIBSZLIST *pList, const QLIBSZHASH *pHash,
                  const char *szName, int iType);
void KESTShareDBClose(KEST_SHARE_DB *pDb);
// The share of a name into *ppShare (reused and grown when there, else made).
// 0, or -1 (QLIB_ERR_SHARE_NOT_FOUND not stored).
int KESTShareDBGet(KEST_SHARE_DB *pDb, const char *szName, KESTSHARE **ppShare);
// Stores a validated copy of the record; with an old name of another key
// that key is deleted once the new one is stored, without one an existing
// key fails with QLIB_ERR_SHARE_DB_SET. 0 or -1.
int KESTShareDBSet(KEST_SHARE_DB *pDb, const char *szOldName, const KESTSHARE *pShare);
int KESTShareDBDelete(KEST_SHARE_DB *pDb, const char *szName);
// 1 when the upper-cased key is stored, else 0 (QLIB_ERR_SHARE_NOT_FOUND; QLIB_ERR_BAD_PARAMETER).
int KESTShareDBCheckExists(KEST_SHARE_DB *pDb, const char *szUpperName, int cchName);
// The stored value of a record, cbRecord + 4 bytes (a reserved word, the
// fixed part with text offsets, the texts), which the caller frees; null
// (QLIB_ERR_BAD_PARAMETER for a record whose texts lie outside it, QLIB_ERR_OUT_OF_MEMORY).
void *KESTShareDBPack(const KESTSHARE *pShare);
// A record from a stored value, which is checked first (QLIB_ERR_BAD_FORMAT when it is
// not one). 0 or -1.
int KESTShareDBUnPack(const void *pValue, size_t cbValue, KESTSHARE **ppShare);
// The next share by the handle's cursor. 0, or -1 (QLIB_ERR_DB_END at the end).
int KESTShareDBCursorGet(KEST_SHARE_DB *pDb, KESTSHARE **ppShare);
// Appends the name of every share the filter accepts, in key order: their
// number, or -1.
int KESTShareDBEnum(KEST_SHARE_DB *pDb, PQLIBSZLIST *ppList, const KEST_SHARE_DB_ENUM_OPS *pOps,
                    void *pStartArg, void *pFilterArg);
// The filter of KESTShareEnum: 0 when the share is of a kind of the mask
// (KEST_SHARE_TYPE_*), else -1 (QLIB_ERR_BAD_PARAMETER for a mask outside 1..775).
int KESTShareDBTypeMatched(const KESTSHARE *pShare, int typeMask);
// The first share in key order whose path is the text or begins it before a
// "/" (attribute 1). 0, or -1 (QLIB_ERR_SHARE_NOT_FOUND).
int KESTShareDBGetByAttrStr(KEST_SHARE_DB *pDb, const char *szShareAttr, int attr,
                            KESTSHARE **ppShare);
// Regenerates smb.conf from the database; on failure smb.conf stays as it
// was. 0 or -1.
int KESTShareDBDump(KEST_SHARE_DB *pDb);

// ---- Lookups, each under the shared smb.conf lock ----

// 0 with the share of a name (any case) at *ppShare, reused when there; -1
// (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_LOCK_FAILED lock, QLIB_ERR_OPEN_FAILED database,
// QLIB_ERR_SHARE_NOT_FOUND no such share).
int KESTShareGet(const char *szName, KESTSHARE **ppShare);
// Appends the names of the shares of the kinds of the mask, in the byte
// order of their upper-cased names: their number, or -1.
int KESTShareEnum(PQLIBSZLIST *ppList, int typeMask);
// As KESTShareEnum, with each listed share's path appended to *ppPaths at
// the same index: one opening of the database for a walk over the shares.
int KESTShareEnumPaths(PQLIBSZLIST *ppList, PQLIBSZLIST *ppPaths, int typeMask);
// The share's path into the buffer. 0 or -1 (QLIB_ERR_BUFFER_TOO_SMALL when it does not fit).
int KESTSharePathGet(const char *szName, char *szPath, int cbPath);
// The volume base path of a path. 0 or -1 (QLIB_ERR_INVALID_PATH not on a volume).
int KESTShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath);
// 1 for an existing directory, 0 when missing or not one, -1.
int KESTShareCheckFolderState(const char *szPath);
// The share that holds a path (attribute 1). 0 or -1.
int KESTShareGetByAttrStr(const char *szShareAttr, int attr, KESTSHARE **ppShare);
// 1 when the path lies in a share's recycle bin, else 0.
int KESTShareIsShareRecycle(const char *szPath);
// The share's file-index database and queue: the path's length, or -1.
int KESTShareFIndexDBPathGet(const char *szName, char *szPath, int cbPath);
int KESTShareFIndexQueuePathGet(const char *szName, char *szPath, int cbPath);
// 1 when the share's path is a whole USB volume; 1 when it lies on an eSATA
// volume; else 0.
int KESTShareIsOnUSB(const char *szName);
int KESTShareIsOnESATA(const char *szName);

// ---- The share right map ----

// 1 with a new record from the map section of a share name or device key
// (one "guid" followed); 2 with it when a share of that name exists (QLIB_ERR_SHARE_DB_SET);
// 0 without a map, section or display name; -1.
int KESTShareMapGet(const char *szKey, KESTSHARE **ppShare);
// Records the smb.conf section of an external share in the map, under the
// device key when given. 0 (also when nothing is to be recorded) or -1.
int KESTShareMapSet(const char *szName, const KESTSHARE *pShare, const char *szGuid);

QLIB_END_DECLS

#endif
