/*
 * Asks the HA library's HANodeRoleGet, answering 0 when it cannot be called.
 */
#include "ha_library.h"

int KESTHADlNodeRoleGet(void)
{
    return kest::disks::HaBridgeCall<int (*)(void)>("HANodeRoleGet", 0);
}
