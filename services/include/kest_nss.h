#ifndef KEST_SERVICES_NSS_H
#define KEST_SERVICES_NSS_H

// The name-service order of /etc/nsswitch.conf for the databases passwd,
// shadow and group: the domain (winbind) and directory (ldap) sources, the
// enabled kind first. A missing file is restored from its default copy.

#include "qlib_defs.h"

#define KEST_NSS_CONF "/etc/nsswitch.conf"
#define KEST_NSS_CONF_DEFAULT "/etc.defaults/nsswitch.conf"

QLIB_BEGIN_DECLS

// Adds (enable 1) or removes (enable 0) one source on the database's line.
// 0, or -1 (QLIB_ERR_FILE_NOT_FOUND no file and no default copy, QLIB_ERR_BAD_FORMAT no line for
// it).
int KESTLDAPNssSet(const char *szDatabase, const char *szSource, int enable);
// Enabled: each line ends "winbind ldap"; disabled: neither source.
int WININssOrderSet(int enable);
// Enabled: each line ends "ldap winbind"; disabled: neither source.
int KESTLDAPNssOrderSet(int enable);

QLIB_END_DECLS

#endif
