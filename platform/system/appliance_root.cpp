/*
 * Returns 1 in KEST_APPLIANCE builds; elsewhere only if the kSandboxMarker path exists.
 */
#include <unistd.h>

#include "plat_appliance_root.h"

namespace {
constexpr const char *kSandboxMarker = "/.kestsandbox";
}  // namespace

int PlatApplianceRoot(void)
{
#if KEST_APPLIANCE
    (void)kSandboxMarker;
    return 1;
#else
    return access(kSandboxMarker, F_OK) == 0 ? 1 : 0;
#endif
}
