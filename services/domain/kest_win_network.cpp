/*
 * Starts the Samba service when given 1, stops it for any other value, and returns 1 or -1.
 */
#include "kest_net_service.h"
#include "wini.h"

int KestWinNetwork(int start)
{
    int handled = QLIBNetService(KEST_SERVICE_SAMBA,
                                 start == 1 ? KEST_SERVICE_START : KEST_SERVICE_STOP, nullptr);
    return handled == static_cast<int>(KEST_SERVICE_DONE_SAMBA) ? 1 : -1;
}
