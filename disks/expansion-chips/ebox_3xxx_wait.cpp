/*
 * Hands over to the shared SemOp, with true for waiting.
 */
#include "ebox_sem_op.h"

int KESTEBox3xxxWait(KEST_EBOX_HANDLE *pHandle)
{
    return kest::disks::ebox::SemOp(pHandle, true);
}
