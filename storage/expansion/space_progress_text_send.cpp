/*
 * Wraps a text in a one-item string list and sends it as a progress event; a null text sends an
 * empty list. The list is freed once the callback returns, so a receiver must not keep it.
 */
#include "kest_space_expand.h"
#include "qlib_log.h"

void KESTSpaceProgressTextSend(SPACE_PROGRESS_CALLBACK pfnProgress, int code, const char *szText)
{
    if (pfnProgress == nullptr) {
        return;
    }
    PQLIBSZLIST list = QLIBCSzListAlloc(128);
    if (list == nullptr || (szText != nullptr && QLIBCSzListPush(&list, szText) < 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc disks");
        QLIBCSzListFree(list);
        return;
    }
    SPACE_PROGRESS_EVENT event = {code, list, nullptr};
    pfnProgress(&event);
    QLIBCSzListFree(list);
}
