#ifndef KEST_CORE_CONF_SUPPORT_COMMAND_H
#define KEST_CORE_CONF_SUPPORT_COMMAND_H

namespace qlib {

// 1 when the output of the shell command begins with "yes", else 0 (also
// when it cannot be started, which is logged).
int ConfSupportCommandSaysYes(const char *command);

}  // namespace qlib

#endif
