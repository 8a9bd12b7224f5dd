/*
 * Gives the port stored under "secure_admin_port"; an unreadable setting yields no port and
 * returns 0.
 */
#include "fw_port_getter.h"
#include "kest_firewall.h"

int KESTFWSecureAdminPortGet(PQLIBSZLIST *ppList)
{
    return kest::services::FWSettingPortGet(ppList, "secure_admin_port", false);
}
