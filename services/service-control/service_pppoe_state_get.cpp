#include "kest_service_action.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_proc.h"
#include "settings-files/settings_read.h"

namespace {

// 1 connected, 0 not, -1 when the process list fails.
int Connected()
{
    int pids[1];
    int count = QLIBCPs("adsl-connect", pids, 1);
    return count < 0 ? -1 : (count > 0 ? 1 : 0);
}

// The state as the setting and the connection give it, under the lock.
int StateOf(int repair)
{
    std::string enabled;
    int found = kest::services::SettingRead(QLIB_INFO_CONF, "pppoe_enable", 16, &enabled);
    if (found <= 0) {
        return found;
    }
    int connected = Connected();
    if (!kest::services::IsYes(enabled)) {
        // A connection nobody asked for any more.
        if (connected == 1) {
            QLIBCProcExec("/usr/sbin/adsl-stop", nullptr, nullptr, nullptr, nullptr);
        }
        return 0;
    }
    if (connected != 0) {
        return connected;
    }
    if (repair == 1 &&
        QLIBCFileSetKeyValue(QLIB_INFO_CONF, "pppoe_enable", "no", QLIB_INFO_PAIR_FORMAT) != 1) {
        return -1;
    }
    return 0;
}

}  // namespace

int KESTServicePPPoEStateGet(int repair)
{
    int mode = repair == 1 ? QLIB_LOCK_EXCLUSIVE : QLIB_LOCK_SHARED;
    if (QLIBCFileLock(QLIB_LOCK_KESTINFO | mode, 5) < 0) {
        return -1;
    }
    int state = StateOf(repair);
    if (QLIBCFileUnlock(QLIB_LOCK_KESTINFO) < 0) {
        return -1;
    }
    return state;
}
