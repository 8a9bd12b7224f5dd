/*
 * Holds the replaceable table of disk functions. It starts as a copy of the constant defaults,
 * whose one function checks its arguments and answers 0 without writing the outputs.
 */
#include "disks_seam.h"

#include "qlib_err.h"

namespace kest::shares {

namespace {

int NoExternalVolume(const char *szPath, char *szGuid, int cbGuid, int *pPartNo)
{
    if (szPath == nullptr || szGuid == nullptr || pPartNo == nullptr || cbGuid < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return 0;
}

const DisksCalls kDefaults = {NoExternalVolume};

}  // namespace

// A copy, so that replacing an entry leaves the defaults intact for restoring.
DisksCalls disksCalls = kDefaults;

const DisksCalls &DisksCallsDefault()
{
    return kDefaults;
}

}  // namespace kest::shares
