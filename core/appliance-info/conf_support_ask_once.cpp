/*
 * Runs a shell command at most once per answer variable and keeps the yes or no there; a negative
 * value means it was not asked yet.
 */
#include "conf_support_ask_once.h"

#include <cerrno>
#include <string>

#include "program_run.h"
#include "qlib_log.h"

int kest::core::ConfSupportAskOnce(int *answer, const char *command)
{
    if (*answer >= 0) {
        return *answer;
    }
    *answer = 0;
    RunOptions options;
    options.flags = RunOptions::kKeepCallerStandard;
    options.out = RunOptions::Out::kCapture;
    std::string text;
    RunEnding ending = RunShellLine(command, options, &text);
    if (!ending.started) {
        // The log text's %m prints errno, so the run's own error is put there first.
        errno = ending.error;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to popen cmd = '%s', errno=%m", command);
        return 0;
    }
    *answer = text.compare(0, 3, "yes") == 0 ? 1 : 0;
    return *answer;
}
