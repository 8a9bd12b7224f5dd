#include "conf_support_command.h"
#include "qlib_info.h"

int QLIBCConfSupportRaidGroup(void)
{
    // Asked once, as QLIBCConfSupportRaid.
    static bool asked = false;
    static int answer = 0;
    if (!asked) {
        asked = true;
        answer = qlib::ConfSupportCommandSaysYes(
            "/bin/get_key_value /etc.defaults/kestinfo.conf supportraidgroup");
    }
    return answer;
}
