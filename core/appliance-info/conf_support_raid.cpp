/*
 * Hands over a static that outlives the call, so later calls run no command.
 */
#include "conf_support_ask_once.h"
#include "qlib_info.h"

int QLIBCConfSupportRaid(void)
{
    static int answer = -1;
    return kest::core::ConfSupportAskOnce(
        &answer, "/bin/get_key_value /etc.defaults/kestinfo.conf supportraid");
}
