/*
 * Builds one list from the HTTP file and then the HTTPS file, through a shared tail and count, and
 * returns the count.
 */
#include "kest_port_conflict.h"
#include "qlib_err.h"
#include "vhost_read.h"

int KESTVHostInfoGet(KEST_VHOST_INFO **ppList)
{
    if (ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_VHOST_INFO *list = nullptr;
    KEST_VHOST_INFO **tail = &list;
    int count = 0;
    if (!kest::services::VHostFileRead(KEST_VHOST_HTTP_CONF, 0, &tail, &count) ||
        !kest::services::VHostFileRead(KEST_VHOST_HTTPS_CONF, 1, &tail, &count)) {
        // Hosts appended before the failure hang on list, and *ppList was not set yet.
        KESTVHostInfoListFree(list);
        return -1;
    }
    *ppList = list;
    return count;
}
