// Linked into a build of the updater for whole upgrades on the boot
// partition: the pause before each verification round is none, so that a
// verification that fails five times does not wait 25 seconds.

#include <cstdint>

#include "core_clock.h"

namespace {

void NoPause(uint64_t) {}

[[maybe_unused]] const bool kReplaced = (kest::core::clockPause = NoPause, true);

}  // namespace
