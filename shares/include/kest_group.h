#ifndef KEST_SHARES_GROUP_H
#define KEST_SHARES_GROUP_H

// Groups, cached like the users (kest_user.h): three databases built from
// /etc/group, /etc/group_desc and the LDAP group list, the members cleaned
// against the user databases; and the domain's administrator groups in
// smb.conf after a domain join.

#include <stdio.h>

#include "kest_user.h"
#include "qlib_bdb.h"
#include "qlib_defs.h"
#include "shared_names.h"

// The most the "admin users" list of smb.conf holds, with its NUL.
#define KEST_GROUP_ADMIN_LIST_SIZE 1030

struct KEST_GROUP_DB {
    QLIBBDB *pName;  // name -> "name:password:gid:members"
    QLIBBDB *pId;    // "%016u" gid -> upper-cased name; duplicate keys
    QLIBBDB *pDesc;  // name -> /etc/group_desc line
};

QLIB_BEGIN_DECLS

// As the user databases' functions of the same names.
int KESTGroupDBOpen(KEST_GROUP_DB **ppDb, const char *szBase);
int KESTGroupDBOpenFile(KEST_GROUP_DB **ppDb, const char *szBase);
KEST_GROUP_DB *KESTGroupDBOpenDefault(void);
void KESTGroupDBClose(KEST_GROUP_DB *pDb);
int KESTGroupDBRebuild(void);
int KESTGroupDBBuild(KEST_GROUP_DB *pDb);
int KESTGroupDBCheckAndRebuild(KEST_GROUP_DB **ppDb);
// The times of /etc/group and /etc/group_desc into the set; a null stream is
// opened (and closed) here.
int GroupDbConfSyncTimeSet(KEST_GROUP_DB *pDb, FILE *pGroup, FILE *pDesc);
int GroupDBLDAPBuild(QLIBBDB *pNameDb);
// 1 when the group exists, else 0; with a buffer, its stored name.
int KESTGroupDBCheckExists(KEST_GROUP_DB *pDb, const char *szUpperName, int cchName, char *szBuf,
                           int cbBuf);
// Grants the domain's administrator groups the "admin users" key of
// smb.conf's [global] (empty when not a domain member). 0 or -1.
int KESTGroupAddDomainAdminGrp(void);

QLIB_END_DECLS

#endif
