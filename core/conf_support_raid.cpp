#include <cstdio>
#include <cstring>

#include "conf_support_command.h"
#include "qlib_info.h"
#include "qlib_log.h"

int qlib::ConfSupportCommandSaysYes(const char *command)
{
    FILE *out = popen(command, "re");
    if (out == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to popen cmd = '%s', errno=%m", command);
        return 0;
    }
    char answer[8] = {};
    size_t read = fread(answer, 1, 7, out);
    pclose(out);
    return read >= 3 && strncmp(answer, "yes", 3) == 0 ? 1 : 0;
}

int QLIBCConfSupportRaid(void)
{
    // Asked once: the model's capabilities do not change while we run, and a
    // failed first attempt is not repeated.
    static bool asked = false;
    static int answer = 0;
    if (!asked) {
        asked = true;
        answer = qlib::ConfSupportCommandSaysYes(
            "/bin/get_key_value /etc.defaults/kestinfo.conf supportraid");
    }
    return answer;
}
