/*
 * Answers 1 when the first line of the kernel switch holds a non-zero number, else 0; an unopened
 * or empty file also gives 0.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kest_system.h"
#include "qlib_log.h"

namespace {

// The kernel switch that tells where the boot module lives.
constexpr const char *SZF_SYS_HAS_DYN_MODULE = "/proc/sys/kernel/kest_dyn_module";

}  // namespace

int KESTIsUSBBoot(void)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(SZF_SYS_HAS_DYN_MODULE, "r"), fclose);
    if (!file) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to open %s", SZF_SYS_HAS_DYN_MODULE);
        return 0;
    }
    char line[32];
    if (fgets(line, sizeof line, file.get()) == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d fgets failed for SZF_SYS_HAS_DYN_MODULE");
        return 0;
    }
    // Text without a leading number converts to 0.
    return strtol(line, nullptr, 10) != 0 ? 1 : 0;
}
