/*
 * Supplies the stand-by conversion behind the eaUpgrade pointer: it refuses null arguments and
 * otherwise answers 2 without looking at the path.
 */
#include "ea_upgrade_seam.h"

#include "qlib_err.h"

namespace kest::shares {

int EAUpgradeNothingToConvert(const char *szPath, const char *szStream)
{
    if (szPath == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return 2;
}

int (*eaUpgrade)(const char *szPath, const char *szStream) = EAUpgradeNothingToConvert;

}  // namespace kest::shares
