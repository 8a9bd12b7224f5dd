/*
 * Looks up the device of one layer type for a space by scanning the entries of the status file.
 * The first entry that matches the query decides, whether or not it has the layer. The value
 * belongs to the scan's hash, so it is copied out before the scan ends.
 */
#include <cstring>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

int KESTVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_QUERY *pQuery, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(szBuf != nullptr, 0, -1);
    QLIB_ARG_CHECK(pQuery != nullptr, 0, -1);
    QLIB_ARG_CHECK(cbBuf > 0, cbBuf, -1);
    const char *name = VSpaceOpNameGet(type);
    if (name == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Unknown vspace type: %d ", type);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A space is named by its space path when one is given.
    const char *key = pQuery->szSpacePath != nullptr ? VSPACE_KEY_REFERENCE : VSPACE_KEY_SPACE;
    // When both paths are given, the device path is not looked at.
    const char *wanted = pQuery->szSpacePath != nullptr ? pQuery->szSpacePath : pQuery->szDevPath;
    QLIB_ARG_CHECK(wanted != nullptr, 0, -1);

    vspace::EntryScan scan;
    if (!scan.Ok()) {
        return -1;
    }
    for (vspace::EntryScan::Step step; (step = scan.Next()) != vspace::EntryScan::kEnd;) {
        // Unlike KESTVirtualSpaceLayerSpacePathGet, a line that does not parse ends this search
        // with an error.
        if (step == vspace::EntryScan::kBroken) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
        const char *value = QLIBCSzHashGetValue(scan.Hash(), key);
        if (value == nullptr || strcmp(value, wanted) != 0) {
            continue;
        }
        const char *device = QLIBCSzHashGetValue(scan.Hash(), name);
        if (device == nullptr) {
            // The space has a line but not this layer; QLIB_ERR_NO_SUCH_ENTRY below means no line
            // matched.
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            return -1;
        }
        vspace::CopyOut(device, szBuf, cbBuf);
        return 0;
    }
    QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
    return -1;
}
