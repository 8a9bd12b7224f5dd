#ifndef KEST_CORE_CONF_SUPPORT_ASK_ONCE_H
#define KEST_CORE_CONF_SUPPORT_ASK_ONCE_H

namespace kest::core {

// 1 when the output of the shell command begins with "yes", else 0 (also
// when it cannot be started, which is logged). Asked once: *answer starts
// at -1 and keeps the first answer, so a failed first attempt is not
// repeated either; the model's capabilities do not change while we run.
int ConfSupportAskOnce(int *answer, const char *command);

}  // namespace kest::core

#endif
