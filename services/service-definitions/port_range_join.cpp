/*
 * Adds the nodes of one port set to another through QLIBPortRangeAdd, one at a time. The first
 * failure ends the walk, and nodes already handed over are not taken back.
 */
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_log.h"

int QLIBPortRangeJoin(QLIB_PORT_RANGE *pDst, const QLIB_PORT_RANGE *pSrc)
{
    if (pDst == nullptr || pSrc == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        return -1;
    }
    for (const KEST_SERVICE_CONF_PORT *node = pSrc->first; node != nullptr; node = node->next) {
        KEST_SERVICE_CONF_PORT scratch = *node;  // Add may change the node it is given
        // Cut loose from the source list, so that Add gets one node and not the rest of pSrc
        // behind it.
        scratch.next = nullptr;
        if (QLIBPortRangeAdd(pDst, &scratch) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
