// Linked into a build of the updater for whole upgrades on the boot
// partition: the pause before each verification round is none, so that a
// verification that fails five times does not wait 25 seconds.

#include "updt_boot.h"

namespace {

unsigned int NoPause(unsigned int)
{
    return 0;
}

[[maybe_unused]] const bool kReplaced = (gKestBootOps.sleep = NoPause, true);

}  // namespace
