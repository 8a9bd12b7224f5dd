/*
 * Sends the caller's value pointer to a progress callback, in an event whose space is null.
 */
#include "kest_space_expand.h"

void KESTSpaceProgressValueSend(SPACE_PROGRESS_CALLBACK pfnProgress, int code, void *pValue)
{
    if (pfnProgress == nullptr) {
        return;
    }
    SPACE_PROGRESS_EVENT event = {code, pValue, nullptr};
    pfnProgress(&event);
}
