/*
 * Works out whether EuP mode may be on and passes the answer to KESTSuperioEupControl. A port that
 * wakes on LAN turns it off; failing that, an enabled power-on entry does so too, unless the
 * driver reports state 0, when the schedule is not read at all. A fixed state ends the call with
 * nothing changed.
 */
#include <cstdio>
#include <syslog.h>

#include "kest_net_interface.h"
#include "plat_bios.h"
#include "power_sched.h"
#include "qlib_err.h"
#include "qlib_log.h"

static_assert(KEST_BIOS_EUP_STATE_GET == _IOWR('K', 0xDA, int32_t), "the driver's EuP state call");

namespace {

bool AnyPortWakesOnLan(int ports)
{
    // With two ports, eth0 and eth1 are asked in turn. Any answer other than 1 counts as no.
    for (int i = 0; i < ports; ++i) {
        char name[16];
        snprintf(name, sizeof name, "eth%d", i);
        if (KESTNetWOLIsEnabled(name) == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

int KESTModifyEupStatus(void)
{
    int state;
    {
        // The enclosing block closes the device before KESTSuperioEupControl opens its own.
        kest::scheduler::BiosDevice bios;
        if (!bios.fd.Valid()) {
            return -1;
        }
        // A state that cannot be read is none of the known ones: the
        // schedule decides.
        state = bios.Ioctl(KEST_BIOS_EUP_STATE_GET, nullptr);
        if (state < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Get EuP state failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    }
    if (state == KEST_EUP_STATE_FIXED) {
        return 0;
    }
    int ports = KESTNetInternalPortNumGet();
    if (ports <= 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    int on = 1;
    if (AnyPortWakesOnLan(ports)) {
        on = 0;  // the port needs power to hear the packet
    } else if (state != 0) {
        KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
        int n = KESTAutoPowerConfGet(KEST_POWER_SCHED_ON, KEST_POWER_SCHED_MAX, entries);
        if (n < 0) {
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            if (entries[i].enabled == 1) {
                on = 0;  // the hardware must wake itself
            }
        }
    }
    KESTSuperioEupControl(on);
    return 0;
}
