/*
 * Stores the joined flag and, for a join, then adds the admin group; if that fails, "yes" stays
 * stored.
 */
#include "kest_group.h"
#include "qlib_info.h"
#include "wini.h"

int WINISetDomainJoined(int join)
{
    if (!join) {
        return QLIBCINFOSetKeyValue("domainjoined", "no") == 0 ? 0 : -1;
    }
    if (QLIBCINFOSetKeyValue("domainjoined", "yes") != 0) {
        return -1;
    }
    return KESTGroupAddDomainAdminGrp() == 0 ? 0 : -1;
}
