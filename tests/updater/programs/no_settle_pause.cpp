// Linked into a build of the updater whose pauses are none: for whole
// upgrades on the boot partition, so that a verification that fails five
// times does not wait 25 seconds, and for the migration walks while a lock
// they wait for is held elsewhere, which then give up at once.

#include <cstdint>

#include "core_clock.h"

namespace {

void NoPause(uint64_t) {}

[[maybe_unused]] const bool kReplaced = (kest::core::clockPause = NoPause, true);

}  // namespace
