/*
 * Adds a range to a set whose list stays sorted, with gaps between its nodes. The new range gets
 * its own node in front of the first one it reaches, then swallows those it overlaps or touches.
 */
#include <algorithm>
#include <cstdlib>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_log.h"

int QLIBPortRangeAdd(QLIB_PORT_RANGE *pSet, KEST_SERVICE_CONF_PORT *pNode)
{
    if (pSet == nullptr || pNode == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        return -1;
    }
    if (pNode->is_range == 0) {
        // This writes to the caller's node: a single port needs no end set beforehand.
        pNode->end = pNode->begin;
    }
    // A reversed range would break the order every later insertion and
    // intersection relies on.
    const int32_t begin = std::min(pNode->begin, pNode->end);
    const int32_t end = std::max(pNode->begin, pNode->end);

    // The first node that overlaps, touches or follows the new range.
    KEST_SERVICE_CONF_PORT **link = &pSet->first;
    // The sum is 64-bit so that the largest end cannot overflow. With 20-21 in the list, adding 22
    // stops there, as 21 + 1 is not below 22.
    while (*link != nullptr && static_cast<int64_t>((*link)->end) + 1 < begin) {
        link = &(*link)->next;
    }
    auto *added = static_cast<KEST_SERVICE_CONF_PORT *>(calloc(1, sizeof(KEST_SERVICE_CONF_PORT)));
    if (added == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Out of memory");
        return -1;
    }
    added->begin = *link != nullptr ? std::min(begin, (*link)->begin) : begin;
    added->end = end;
    added->next = *link;
    *link = added;
    ++pSet->count;
    // Adding 15-29 to 10-20 and 30-40 starts as 10-29, swallows both nodes and ends as 10-40, with
    // the count back to 1.
    while (added->next != nullptr && added->next->begin <= static_cast<int64_t>(added->end) + 1) {
        KEST_SERVICE_CONF_PORT *merged = added->next;
        added->end = std::max(added->end, merged->end);
        added->next = merged->next;
        free(merged);
        --pSet->count;
    }
    added->is_range = added->end != added->begin ? 1 : 0;
    return 0;
}
