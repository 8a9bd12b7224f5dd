/*
 * Linear search that returns the matching node itself, still linked in the caller's list.
 */
#include <cstring>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_log.h"

KEST_FW_SERVICE *KESTFWServiceFind(KEST_FW_SERVICE *pList, const char *szName)
{
    // An empty list is a null head, so it ends here too.
    if (pList == nullptr || szName == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return nullptr;
    }
    for (; pList != nullptr; pList = pList->pNext) {
        if (strcmp(pList->szName, szName) == 0) {
            return pList;
        }
    }
    return nullptr;
}
