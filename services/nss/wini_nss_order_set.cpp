/*
 * Adds winbind ahead of ldap, or removes both, through NssOrderSet.
 */
#include "kest_nss.h"
#include "nss_order.h"

int WININssOrderSet(int enable)
{
    return kest::services::NssOrderSet("winbind", "ldap", enable);
}
