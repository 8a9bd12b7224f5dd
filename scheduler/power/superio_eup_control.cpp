/*
 * Turns the EuP bits of one super-I/O register on or off. The register is read first and written
 * back with only those bits changed, so a failed read ends the call before anything is written.
 * One open device serves both steps.
 */
#include <syslog.h>

#include "plat_bios.h"
#include "power_sched.h"
#include "qlib_log.h"

static_assert(KEST_BIOS_SUPERIO_READ == _IOWR('K', 0xD8, KEST_SUPERIO_REG) &&
                  KEST_BIOS_SUPERIO_WRITE == _IOWR('K', 0xD9, KEST_SUPERIO_REG),
              "the driver's super-I/O calls");

int KESTSuperioEupControl(int on)
{
    kest::scheduler::BiosDevice bios;
    if (!bios.fd.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d open kestbios faild.");
        return -1;
    }
    KEST_SUPERIO_REG record = {KEST_SUPERIO_EUP_DEVICE, KEST_SUPERIO_EUP_REGISTER, 0};
    if (bios.Ioctl(KEST_BIOS_SUPERIO_READ, &record) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d superio read faild.");
        return -1;
    }
    // Any nonzero value means on.
    if (on != 0) {
        record.value |= KEST_SUPERIO_EUP_BITS;
    } else {
        record.value &= static_cast<uint8_t>(~KEST_SUPERIO_EUP_BITS);
    }
    if (bios.Ioctl(KEST_BIOS_SUPERIO_WRITE, &record) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d superio write faild.");
        return -1;
    }
    return 0;
}
