/*
 * Names the unit by its first chip's model, or as the unknown model.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

const char *KESTEBoxUnitUniqueGet(KEST_EBOX_HANDLE *pHandle)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::UniqueGet, KEST_EBOX_UNKNOWN_MODEL);
}
