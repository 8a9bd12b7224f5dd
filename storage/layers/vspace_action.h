#ifndef KEST_STORAGE_VSPACE_ACTION_H
#define KEST_STORAGE_VSPACE_ACTION_H

// What the layer actions share: the space's uuid and layer record for the
// length of an action, and taking down the layers above the one that changes.

#include "kest_vspace.h"

namespace kest::storage::vspace {

class SpaceLayers {
public:
    // Reads the uuid and the record (a space without a line gets the record
    // of no layers); logs when it cannot. Check Ok().
    explicit SpaceLayers(const SPACE_INFO *space);
    ~SpaceLayers();
    SpaceLayers(const SpaceLayers &) = delete;
    SpaceLayers &operator=(const SpaceLayers &) = delete;

    bool Ok() const { return hash_ != nullptr; }
    const char *Uuid() const { return uuid_; }
    PQLIBSZHASH &Hash() { return hash_; }
    // The key of the space's line: its uuid, or the line's own key when the
    // uuid text is empty; null without either.
    const char *LineKey() const;

private:
    char *uuid_ = nullptr;
    PQLIBSZHASH hash_ = nullptr;
};

// Whether the action may be done, then the layers above the type taken
// down: true with the device the change starts from (mode 1 the one under
// the type, mode 2 its own). False when it may not, or when a layer would
// not come down (logged, QLIB_ERR_OPERATION).
bool TakeDownAbove(SpaceLayers &layers, SPACE_INFO *space, int action, int type, int mode,
                   char *device, int cbDevice);

}  // namespace kest::storage::vspace

#endif
