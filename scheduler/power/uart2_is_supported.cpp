/*
 * Tells whether the defaults file sets supportuart2 to exactly "yes". The answer is kept, so the
 * file is read once and not again until Uart2SupportForget is called.
 */
#include <cstring>

#include "power_sched.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {

int supported = -1;  // not asked yet

}  // namespace

namespace kest::scheduler {

void Uart2SupportForget()
{
    supported = -1;
}

}  // namespace kest::scheduler

int uart2_is_supported(void)
{
    if (supported < 0) {
        char value[8];
        // A failed lookup or any other text becomes 0, and that answer is kept as well.
        supported = QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "supportuart2", value,
                                         sizeof value, 0) > 0 &&
                            strcmp(value, "yes") == 0
                        ? 1
                        : 0;
    }
    return supported;
}
