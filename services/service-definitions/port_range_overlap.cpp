/*
 * Adds the ports that two sorted sets share to a third set, walking both lists once and handing
 * each common piece to QLIBPortRangeAdd. The output is not cleared first, and after a failure the
 * pieces already handed over are not taken back.
 */
#include <algorithm>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_log.h"

int QLIBPortRangeOverlap(const QLIB_PORT_RANGE *pA, const QLIB_PORT_RANGE *pB,
                         QLIB_PORT_RANGE *pOut)
{
    if (pA == nullptr || pB == nullptr || pOut == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        return -1;
    }
    // Both sets are sorted: one walk through each.
    const KEST_SERVICE_CONF_PORT *r = pB->first;
    for (const KEST_SERVICE_CONF_PORT *s = pA->first; s != nullptr; s = s->next) {
        while (r != nullptr && r->end < s->begin) {
            r = r->next;
        }
        // Later nodes of a lie higher still, so nothing more can meet.
        if (r == nullptr) {
            return 0;
        }
        // With a = 10-20, 30-40 and b = 15-35, the first pass adds 15-20 and stops with r still on
        // 15-35; the next node of a then adds 30-35.
        for (; r != nullptr && r->begin <= s->end; r = r->next) {
            KEST_SERVICE_CONF_PORT piece = {};
            piece.begin = std::max(r->begin, s->begin);
            piece.end = std::min(r->end, s->end);
            piece.is_range = piece.begin != piece.end ? 1 : 0;
            if (QLIBPortRangeAdd(pOut, &piece) < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeAdd().");
                return -1;
            }
            if (r->end > s->end) {
                break;  // it reaches into the next node of a as well
            }
        }
    }
    return 0;
}
