/*
 * Leads from a value back to its space: the first entry holding the text under whatever name, be
 * it a layer's device or the reference, gives its SPACE value.
 */
#include <cstring>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

namespace {

bool HoldsValue(const QLIBSZHASH *hash, const char *text)
{
    // The name is not known, so each slot is compared; a slot may have no value.
    for (int i = 0, slots = QLIBCSzHashSlotCount(hash); i < slots; ++i) {
        const char *value = QLIBCSzHashSlotValue(hash, i);
        if (value != nullptr && strcmp(value, text) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int KESTVirtualSpaceLayerSpacePathGet(const char *szText, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(szText != nullptr, 0, -1);
    QLIB_ARG_CHECK(szBuf != nullptr, 0, -1);
    QLIB_ARG_CHECK(cbBuf > 0, cbBuf, -1);
    vspace::EntryScan scan;
    if (!scan.Ok()) {
        return -1;
    }
    for (vspace::EntryScan::Step step; (step = scan.Next()) != vspace::EntryScan::kEnd;) {
        // A broken line is logged by the scan and passed over.
        if (step == vspace::EntryScan::kEntry && HoldsValue(scan.Hash(), szText)) {
            // An entry without SPACE gives an empty string and still returns 0.
            vspace::CopyOut(QLIBCSzHashGetValue(scan.Hash(), VSPACE_KEY_SPACE), szBuf, cbBuf);
            return 0;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
    return -1;
}
