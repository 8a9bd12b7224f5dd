#include "kest_ebox.h"
#include "qlib_log.h"

// Unit operations reach chip operations, which lock their own chips.
int KESTEBoxUnitSignal(KEST_EBOX_HANDLE *pHandle)
{
    (void)pHandle;
    QLIB_LOG(LOG_ERR, "%s:%d This function should not be called!!!.");
    return 1;
}
