/*
 * Adds the users of an LDAP list file to the name database. With ann as the name, the format gives
 * ann:x:-1:-1:::, which has the seven fields KESTUserDBPasswdUnpack asks for.
 */
#include "account_build.h"
#include "kest_user.h"
#include "qlib_err.h"

int UserDBLDAPBuild(QLIBBDB *pNameDb)
{
    QLIB_ARG_CHECK(nullptr != pNameDb, 0, -1);
    static const kest::shares::LdapList kUsers = {
        "/usr/kest/etc/private/ldap_user",
        "%s:x:-1:-1:::",
        "%s:%d fopen(%s) failed. %m",
        "%s:%d LDAP user build nothing",
    };
    return kest::shares::LdapListBuild(pNameDb, kUsers);
}
