/*
 * Adds the groups of an LDAP list file to the name database. With staff as the name, the line
 * format gives staff:x:-1:, a group line without members.
 */
#include "account_build.h"
#include "kest_group.h"
#include "qlib_err.h"

int GroupDBLDAPBuild(QLIBBDB *pNameDb)
{
    QLIB_ARG_CHECK(nullptr != pNameDb, 0, -1);
    static const kest::shares::LdapList kGroups = {
        "/usr/kest/etc/private/ldap_group",
        "%s:x:-1:",
        "%s:%d fopen(%s) failed. errno=%m",
        "%s:%d ldap group build nothing",
    };
    return kest::shares::LdapListBuild(pNameDb, kGroups);
}
