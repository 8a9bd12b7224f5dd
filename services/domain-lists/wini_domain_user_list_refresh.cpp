/*
 * Passes the user kind to RefreshList, which skips recent lists unless forced.
 */
#include "domain_list_kind.h"
#include "wini_domain_list.h"

int WINIDomainUserListRefresh(int force)
{
    return kest::services::domain::RefreshList(WINI_DOMAIN_USER, force);
}
