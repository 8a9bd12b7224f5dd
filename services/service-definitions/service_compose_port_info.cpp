/*
 * Checks a port template and puts a newly allocated copy of it at the head of the caller's list.
 * The template's own next is ignored, and on failure the list is unchanged.
 */
#include <cstdlib>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTServiceComposePortInfo(const KEST_SERVICE_CONF_PORT *pTemplate,
                               KEST_SERVICE_CONF_PORT **ppList)
{
    // The end is compared only for a range, so a single port such as 443 with end 0 passes, while
    // a range from 90 to 80 is refused.
    if (pTemplate == nullptr || ppList == nullptr || pTemplate->kind > 1 ||
        pTemplate->is_range > 1 || (pTemplate->protocol & 3) == 0 ||
        (pTemplate->is_range == 1 && pTemplate->end < pTemplate->begin)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad Parameters!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    auto *node = static_cast<KEST_SERVICE_CONF_PORT *>(calloc(1, sizeof(KEST_SERVICE_CONF_PORT)));
    if (node == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate KEST_SERVICE_CONF_PORT! " QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    node->kind = pTemplate->kind;
    node->is_range = pTemplate->is_range;
    node->protocol = pTemplate->protocol;
    node->begin = pTemplate->begin;
    node->end = pTemplate->end;
    node->next = *ppList;
    *ppList = node;
    return 0;
}
