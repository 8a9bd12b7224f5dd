/*
 * Hands over a static answer, -1 at first, that lasts between calls.
 */
#include "conf_support_command.h"
#include "qlib_info.h"

int QLIBCConfSupportRaidGroup(void)
{
    static int answer = -1;
    return qlib::ConfSupportAskOnce(
        &answer, "/bin/get_key_value /etc.defaults/kestinfo.conf supportraidgroup");
}
