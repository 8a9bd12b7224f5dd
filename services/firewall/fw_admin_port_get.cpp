/*
 * Gives the port stored under "admin_port"; an unreadable setting yields no port and returns 0.
 */
#include "fw_port_getter.h"
#include "kest_firewall.h"

int KESTFWAdminPortGet(PQLIBSZLIST *ppList)
{
    return kest::services::FWSettingPortGet(ppList, "admin_port", false);
}
