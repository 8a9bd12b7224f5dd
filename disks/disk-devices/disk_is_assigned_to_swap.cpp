/*
 * Tells whether a disk's index stands in the swap list: 1 when listed, 0 when not listed or not
 * internal, 2 when no list is known or it is empty, -1 on failure. The copy is asked first; the
 * settings file can stand in for it once, and a value found there is copied for later calls.
 */
#include <string>

#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "swap_disks.h"

using namespace kest::disks;

namespace {

// The settings file is read in place of a missing copy in the first call of
// a process only.
bool gFirstCall = true;

}  // namespace

int KESTDiskIsAssignedToSwap(const char *szDisk)
{
    // Cleared before the first return, so a first call that ends early uses up the one chance too.
    const bool first = gFirstCall;
    gFirstCall = false;
    std::string index;
    int internal = SwapIndexOf(szDisk, &index);
    if (internal <= 0) {
        return internal;
    }
    char value[256] = "";
    bool known = QLIBCINFOGetKeyValFromTmp(kSwapKey, value, sizeof value) == 0;
    if (!known && first) {
        int got = QLIBCFileGetKeyValue(kSystemSettings, kSwapKey, value, sizeof value, 0);
        if (got < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Error happened when trying to get key %s from %s", kSwapKey,
                     kSystemSettings);
            return -1;
        }
        if (got > 0) {
            known = true;
            QLIBCINFOCopyKeyValToTmp(kSwapKey);
        }
    }
    if (!known || value[0] == '\0') {
        return 2;
    }
    List items = SplitSwapList(value);
    if (!items || QLIBCSzListCount(items.get()) == 0) {
        if (items) {
            QLIB_LOG(LOG_ERR, "%s:%d Key token failed, %s", value);
        }
        return -1;
    }
    return HasItem(items.get(), index) ? 1 : 0;
}
