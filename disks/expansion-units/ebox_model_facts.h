#ifndef KEST_DISKS_EBOX_MODEL_FACTS_H
#define KEST_DISKS_EBOX_MODEL_FACTS_H

#include "kest_ebox.h"

namespace kest::disks::ebox {

// What a unit model has: bays per chip and fans.
struct ModelFacts {
    const char *model;  // as UniqueGet names it
    int bays;
    int fans;
};

// The facts of the handle's model; null when its chip is in the error state
// or cannot tell, the handle has no UniqueGet, or the model is unknown.
const ModelFacts *HandleModelFacts(KEST_EBOX_HANDLE *pHandle);

}  // namespace kest::disks::ebox

#endif
