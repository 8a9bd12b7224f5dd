#include "conf_support_ask_once.h"

#include <cstdio>
#include <cstring>

#include "qlib_log.h"

int kest::core::ConfSupportAskOnce(int *answer, const char *command)
{
    if (*answer >= 0) {
        return *answer;
    }
    *answer = 0;
    FILE *out = popen(command, "re");
    if (out == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to popen cmd = '%s', errno=%m", command);
        return 0;
    }
    char text[8] = {};
    size_t read = fread(text, 1, 7, out);
    pclose(out);
    *answer = read >= 3 && strncmp(text, "yes", 3) == 0 ? 1 : 0;
    return *answer;
}
