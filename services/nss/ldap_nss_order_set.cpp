/*
 * Adds ldap ahead of winbind, or removes both, through NssOrderSet.
 */
#include "kest_nss.h"
#include "nss_order.h"

int KESTLDAPNssOrderSet(int enable)
{
    return kest::services::NssOrderSet("ldap", "winbind", enable);
}
