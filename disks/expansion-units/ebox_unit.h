#ifndef KEST_DISKS_EBOX_UNIT_H
#define KEST_DISKS_EBOX_UNIT_H

// The unit operations' way to their chips: the first chip is the first member
// of the unit handle's chain.

#include "ebox_handles.h"
#include "ebox_info_file.h"
#include "qlib_err.h"

namespace kest::disks::ebox {

template <typename T>
struct Same {
    using Type = T;
};

// The first chip's operation of a slot with the arguments; `none` without a
// unit handle, a first chip or its operation.
template <typename Result, typename... Params, typename... Args>
Result FirstChipCall(KEST_EBOX_HANDLE *pUnit,
                     Result (*KEST_EBOX_OPS::*slot)(KEST_EBOX_HANDLE *, Params...),
                     typename Same<Result>::Type none, Args... args)
{
    KEST_EBOX_HANDLE *first = FirstChip(pUnit);
    if (first == nullptr || first->ops.*slot == nullptr) {
        return none;
    }
    return (first->ops.*slot)(first, args...);
}

// The same for the operations that count a missing unit handle as a bad
// parameter.
template <typename Result, typename... Params, typename... Args>
Result CheckedFirstChipCall(KEST_EBOX_HANDLE *pUnit,
                            Result (*KEST_EBOX_OPS::*slot)(KEST_EBOX_HANDLE *, Params...),
                            typename Same<Result>::Type noUnit, typename Same<Result>::Type none,
                            Args... args)
{
    if (pUnit == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return noUnit;
    }
    return FirstChipCall(pUnit, slot, none, args...);
}

}  // namespace kest::disks::ebox

#endif
