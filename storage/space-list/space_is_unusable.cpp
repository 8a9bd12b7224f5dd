/*
 * A null space counts as unusable; otherwise the mask decides, for positive flags.
 */
#include "kest_space.h"

int KESTSpaceIsUnusable(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        return 1;
    }
    // Degraded alone still serves.
    return pSpace->status.flags >= 1 && (pSpace->status.flags & SPACE_FLAG_UNUSABLE_MASK) != 0;
}
