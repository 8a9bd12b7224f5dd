/*
 * Looks up the bays and fans of a handle's model in a fixed table, after making sure the chip is
 * not in the error state.
 */
#include "ebox_model_facts.h"

#include <cstring>

namespace kest::disks::ebox {

namespace {

// Bays are per chip: a QE713 has 5 on each chip and 2 fans in all.
constexpr ModelFacts kModels[] = {
    {"Kestrava-QE7", 5, 1},    {"Kestrava-QE710", 5, 1},    {"Kestrava-QE713", 5, 2},
    {"Kestrava-QR7", 4, 1},    {"Kestrava-QR710", 4, 1},    {"Kestrava-QR713", 4, 3},
    {"Kestrava-QR1811", 3, 4}, {"Kestrava-QE1811", 3, 4},   {"Kestrava-QR1811rp", 3, 4},
    {"Kestrava-QR1814", 3, 4}, {"Kestrava-QR1814rp", 3, 4}, {"Kestrava-QE313", 2, 1},
};

}  // namespace

const ModelFacts *HandleModelFacts(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        return nullptr;
    }
    int inError = 0;
    // A failed read counts as an error, but a handle without this operation goes on to the lookup.
    if (pHandle->ops.ErrorProcessGet != nullptr &&
        (!pHandle->ops.ErrorProcessGet(pHandle, &inError) || inError)) {
        return nullptr;
    }
    if (pHandle->ops.UniqueGet == nullptr) {
        return nullptr;
    }
    const char *model = pHandle->ops.UniqueGet(pHandle);
    for (const ModelFacts &facts : kModels) {
        // The whole name must match, so QR1811 and QR1811rp need separate rows.
        if (model != nullptr && strcmp(model, facts.model) == 0) {
            return &facts;
        }
    }
    return nullptr;
}

}  // namespace kest::disks::ebox
