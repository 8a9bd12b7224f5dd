#ifndef KEST_SHARES_USER_H
#define KEST_SHARES_USER_H

// Accounts: the user record, the kind of an account name, the databases that
// cache the account files for case-insensitive lookup, the lookups, the
// cleaning of user lists and the expiry test.
//
// Database keys that are names are the name upper-cased (QLIBCUnicodeUTF8StrUpper)
// with its NUL. The live set is "/tmp/.db.user" and a suffix per file; a set is
// built under a per-process temporary base and made live by renames, and a
// replaced set is marked deprecated for the processes still holding it.

#include <pwd.h>
#include <shadow.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "qlib_bdb.h"
#include "qlib_defs.h"
#include "shared_names.h"

// Kinds of an account name: a backslash makes a domain name, else an "@" an
// LDAP name, else a local one. Callers asking for local or LDAP names test
// both bits.
#define KEST_USER_KIND_LOCAL 0x1
#define KEST_USER_KIND_DOMAIN 0x2
#define KEST_USER_KIND_LDAP 0x8

// One allocation: this fixed part, then the texts packed in the order name,
// password, gecos, home, shell, settings. An absent text points at the last
// byte of the allocation (the NUL of the last present text), so reads as "".
typedef struct KESTUSER {
    char *szName;      // as the account file writes it
    char *szPassword;  // encrypted; empty without shadow data
    uint32_t uid;
    uint32_t gid;
    char *szGecos;
    char *szHome;
    char *szShell;
    int32_t expireDay;               // last valid day, days since 1970-01-01; -1 never expires
    uint32_t fCannotChangePassword;  // 0 or 1
    char *szSettings;                // the account-settings text of /etc/kestuser.conf
    uint32_t kind;                   // KEST_USER_KIND_*, from the name
    uint32_t settingsNumber;         // the account-settings number of /etc/kestuser.conf
    uint32_t cbAlloc;                // bytes of the whole allocation
} KESTUSER;

// The six databases of a set, each null while not open.
typedef struct KEST_USER_DB {
    QLIBBDB *pName;          // name -> passwd line (and the LDAP users)
    QLIBBDB *pUid;           // "%016u" uid -> upper-cased name; duplicate keys
    QLIBBDB *pSmb;           // name -> smbpasswd line
    QLIBBDB *pMisc;          // name -> /etc/kestuser.conf line
    QLIBBDB *pShadow;        // name -> shadow line
    QLIBBDB *pAppPrivilege;  // name -> packed list of application privileges
} KEST_USER_DB;

typedef struct KEST_GROUP_DB KEST_GROUP_DB;

QLIB_BEGIN_DECLS

// ---- Records ----

// Makes *ppUser or refills it in place (growing it as needed). The name is
// required; the other texts may be null. 0, or -1 (QLIB_ERR_BAD_PARAMETER also when a text
// lies inside the record being refilled; QLIB_ERR_OUT_OF_MEMORY).
int KESTUserAlloc(KESTUSER **ppUser, const char *szName, const char *szPassword, uint32_t uid,
                  uint32_t gid, const char *szGecos, const char *szHome, const char *szShell,
                  int32_t expireDay, int fCannotChangePassword, const char *szSettings);
// The kind of a name; 0 for null.
int KESTUserKindGet(const char *szName);
void KESTUserFree(KESTUSER *pUser);

// ---- Databases ----

// The live set, checked and rebuilt when stale, or null.
KEST_USER_DB *KESTUserDBOpenDefault(void);
// Opens the set of a base into *ppDb (the old handle closed): 0 when every
// file existed, 1 when one was missing (created, except for the live base),
// -1. A caller that may not write a file opens it read-only; one that may
// not read it (the password files) has that slot empty.
int KESTUserDBOpen(KEST_USER_DB **ppDb, const char *szBase);
// KESTUserDBOpen, and when files were created the set built and reopened.
// 1 when files were created, 0, or -1 (also when the build failed: then the
// caller's handle stays).
int KESTUserDBOpenFile(KEST_USER_DB **ppDb, const char *szBase);
void KESTUserDBClose(KEST_USER_DB *pDb);
// Builds a new set from the account files and makes it live. A failed build
// never replaces the live set. 0 or -1.
int KESTUserDBRebuild(void);
// Fills an open set from the account files. 0 or -1.
int KESTUserDBBuild(KEST_USER_DB *pDb);
// Rebuilds a stale live set or reopens a replaced one into *ppDb: 1 when the
// handle was reopened, 0 when nothing was to be done, -1.
int KESTUserDBCheckAndRebuild(KEST_USER_DB **ppDb);
// Build steps: one file's lines under their upper-cased first field; the LDAP
// users into the name database; the source files' times into the set.
int UserDBGetLineBuild(QLIBBDB *pDb, const char *szFile, const char *szSeps);
int UserDBLDAPBuild(QLIBBDB *pNameDb);
int UserDbConfSyncTimeSet(KEST_USER_DB *pDb);

// ---- Lookups ----
// Records come back through *ppUser, which the caller frees, also after a
// failure. 0, or -1: QLIB_ERR_USER_NOT_FOUND no such account, QLIB_ERR_OPEN_FAILED no databases,
// QLIB_ERR_LOCK_FAILED the account files' lock not obtained.

int KESTUserGet(const char *szUserName, KESTUSER **ppUser);
int KESTUserGetFromDB(const char *szUserName, KESTUSER **ppUser);
int KESTUserGetFromSystem(const char *szUserName, KESTUSER **ppUser);
int KESTUserGetByUid(uid_t uid, KESTUSER **ppUser);
int KESTUserDBGetByUid(uid_t uid, KESTUSER **ppUser);
int KESTUserDBGet(KEST_USER_DB *pDb, const char *szUpperName, KESTUSER **ppUser);
// 1 when the account exists, else 0; with a buffer, its stored name.
int KESTUserDBCheckExists(KEST_USER_DB *pDb, const char *szUpperName, int cchName, char *szBuf,
                          int cbBuf);
// The stored form of a name into the buffer: 0, or -1 with the buffer empty.
int USERGetRealUsername(const char *szName, char *szBuf, int cbBuf);
// The two password hashes of the account's smbpasswd line; both buffers of
// exactly KEST_USER_SMB_HASH_SIZE bytes.
#define KEST_USER_SMB_HASH_SIZE 33
int KESTUserGetSmbHash(const char *szName, char *szHash1, int cbHash1, char *szHash2, int cbHash2);
// The acting user for log records ("root" recorded as "SYSTEM") in a
// process-wide buffer of 256 bytes, overwritten by every call.
const char *KESTUserCurrentNameGet(void);
// A stored passwd or shadow line into one allocation laid out as the C
// library's entry, made or grown at *ppEntry (*pcbEntry bytes). 0 or -1
// (QLIB_ERR_BAD_FORMAT malformed, QLIB_ERR_BAD_USER_RECORD empty name).
int KESTUserDBPasswdUnpack(const char *szValue, struct passwd **ppEntry, size_t *pcbEntry);
int KESTUserDBShadowUnpack(const char *szValue, struct spwd **ppEntry, size_t *pcbEntry);

// ---- User lists and expiry ----

// Cleans a comma list of user and "@group" names: accounts that exist, in
// their stored form, each once whatever its case, never "nobody", domain
// names only while the appliance is a domain member running Samba. The result
// is written, joined by ",", into the caller's heap buffer (*ppszOut of
// *pcbOut bytes, grown as needed) only on success. A group entry without a
// group handle fails (QLIB_ERR_BAD_FORMAT). 0 or -1.
int KESTUserGetValidUserList2(const char *szList, char **ppszOut, size_t *pcbOut,
                              KEST_GROUP_DB *pGroupDb, KEST_USER_DB *pUserDb);
// The same for a null-terminated array, against the live user databases.
int KESTUserGetValidUserList(const char *const *rgszNames, char **ppszOut, size_t *pcbOut);
int KESTUserValidListBuild(const char *const *rgszNames, char **ppszOut, size_t *pcbOut,
                           KEST_GROUP_DB *pGroupDb, KEST_USER_DB *pUserDb);
// 1 when the local day expireDay has ended in the time zone of "/etc/TZ",
// else 0 (a negative day never expires). Leaves TZ set for the process.
int KESTUserCheckExpired(int32_t expireDay);
// KESTUserCheckExpired of the account's expiry day, or -1 when it has no record.
int KESTUserIsExpired(const char *szName);

QLIB_END_DECLS

#endif
