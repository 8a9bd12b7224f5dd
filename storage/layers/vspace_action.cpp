/*
 * Loads a space's uuid and layer hash in one call and frees them together when the object goes.
 * TakeDownAbove hands both to the unloading, once the action is allowed.
 */
#include "vspace_action.h"

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::storage::vspace {

SpaceLayers::SpaceLayers(const SPACE_INFO *space)
{
    if (KESTVirtualSpaceCommonInputGet(space, &uuid_, &hash_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
}

SpaceLayers::~SpaceLayers()
{
    KESTVirtualSpaceCommonInputFree(uuid_, hash_);
}

const char *SpaceLayers::LineKey() const
{
    // The uuid text is read without a null check, so this needs a load that succeeded.
    return uuid_[0] != '\0' ? uuid_ : QLIBCSzHashGetValue(hash_, VSPACE_KEY_UUID);
}

bool TakeDownAbove(SpaceLayers &layers, SPACE_INFO *space, int action, int type, int mode,
                   char *device, int cbDevice)
{
    // Only 1 is a yes; 0 and error values alike stop before the unloading.
    if (KESTVirtualSpaceCanDo(space, action, type, nullptr) != 1) {
        return false;
    }
    if (VSpaceOpUnloadAbove(layers.Uuid(), space, type, layers.Hash(), mode, device, cbDevice) !=
        0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unload top layer of space type [%X] of space [%s]", type,
                 space->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return false;
    }
    return true;
}

}  // namespace kest::storage::vspace
