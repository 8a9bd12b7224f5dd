#include "kest_service_action.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_proc.h"

namespace {

// The failure code of adsl-start itself, which callers report as it is.
constexpr int kAdslStartFailed = 19;

}  // namespace

int KESTServicePPPoE(int on)
{
    QLIB_ARG_CHECK_TEXT(on == 1 || on == 0, "(op == 1 || op == 0)", on, -1);
    // A failed write leaves the file as it was: the setting still says what
    // it said before.
    if (QLIBCINFOSetKeyValue("pppoe_enable", on ? "yes" : "no") != 0) {
        return -1;
    }
    if (!on) {
        QLIBCProcExec("/usr/sbin/adsl-stop", nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    int status = QLIBCProcExec("/usr/sbin/adsl-start", nullptr, nullptr, nullptr, nullptr);
    if (status == 0) {
        return 0;
    }
    // Not connected: not enabled either.
    QLIBCINFOSetKeyValue("pppoe_enable", "no");
    if (status == kAdslStartFailed) {
        return kAdslStartFailed;
    }
    if (status > 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return -1;
}
