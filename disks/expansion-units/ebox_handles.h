#ifndef KEST_DISKS_EBOX_HANDLES_H
#define KEST_DISKS_EBOX_HANDLES_H

// A handle's state as the handles and unit records share it.

#include <cstring>

#include "kest_ebox.h"

namespace kest::disks::ebox {

// The handle cleared: every operation empty, the semaphore not obtained.
inline void ClearHandle(KEST_EBOX_HANDLE *pHandle)
{
    memset(pHandle, 0, sizeof *pHandle);
    pHandle->semId = -1;
}

// The first chip of a unit handle, or null.
inline KEST_EBOX_HANDLE *FirstChip(KEST_EBOX_HANDLE *pUnit)
{
    return pUnit == nullptr ? nullptr : pUnit->pNext;
}

}  // namespace kest::disks::ebox

#endif
