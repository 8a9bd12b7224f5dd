#include <unistd.h>

#include "kest_bios.h"
#include "plat_bios.h"

namespace {

// Only a positive answer is kept: hardware cannot lose its units, but a
// device that failed to answer may answer later.
int gSupported = 0;

}  // namespace

int KESTEBoxIsSupported(void)
{
    if (gSupported) {
        return gSupported;
    }
    int fd = KESTBiosOpen();
    if (fd < 0) {
        return 0;
    }
    // 0 and 3 are the kinds without expansion units.
    int kind = 0;
    if (PlatBiosIoctl(fd, KEST_BIOS_EBOX_SUPPORT_GET, &kind) == 0 && kind != 0 && kind != 3) {
        gSupported = 1;
    }
    close(fd);
    return gSupported;
}
