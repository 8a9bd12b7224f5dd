/*
 * Removes every layer of a space that has a device, then the space's line in the layer file. The
 * walk goes from the top of the stack to the bottom, since a layer cannot go while another lies on
 * it. The hash is only read, so it still names the space's own device at the end, and that is what
 * the caller gets back.
 */
#include <cstdio>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_action.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

int KESTVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    vspace::SpaceLayers layers(pSpace);
    if (!layers.Ok()) {
        return -1;
    }
    const QLIBSZHASH *hash = layers.Hash();
    // Top first; each layer's device below is read from the untouched record.
    for (int i = vspace::RowCount() - 1; i >= 0; --i) {
        const VSPACE_LAYER_IMPL &row = vspace::Row(i);
        if (!vspace::HasDevice(hash, row)) {
            continue;
        }
        char under[VSPACE_DEV_PATH_SIZE] = {};
        // A missing lower device does not stop the removal; the row is then given an empty path.
        if (VSpaceOpUnderDevGet(row.type, hash, under, sizeof under) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to get under dev path");
            under[0] = '\0';
        }
        VSPACE_OP_ARGS args{vspace::ValueOf(hash, row), pSpace, {nullptr}};
        args.szUnderDevPath = under;
        // A failure, or a row without a remove operation, ends the walk before the file is
        // touched, so the line stays and the lower layers are not tried.
        if (row.remove == nullptr || row.remove(&args) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to delete [%s]", row.szName);
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            return -1;
        }
    }
    // Without a key there is nothing to remove: a delete without one would
    // take every space's line.
    const char *key = layers.LineKey();
    if (key != nullptr && KESTVirtualSpaceLayerDelete(key, 1) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // With the layers gone, the device to use is the one at the bottom of the stack.
    if (szBuf != nullptr && cbBuf >= 0) {
        vspace::CopyOut(QLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE), szBuf, cbBuf);
    }
    return 0;
}
