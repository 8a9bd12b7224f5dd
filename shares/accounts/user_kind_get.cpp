/*
 * Sorts names by their separator; the backslash is tested first, so "CORP\bob@x" is a domain name
 * and "@staff" counts as LDAP.
 */
#include <cstring>

#include "kest_user.h"

int KESTUserKindGet(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    if (strchr(szName, '\\') != nullptr) {
        return KEST_USER_KIND_DOMAIN;
    }
    if (strchr(szName, '@') != nullptr) {
        return KEST_USER_KIND_LDAP;
    }
    return KEST_USER_KIND_LOCAL;
}
