#ifndef KEST_SHARES_S2S_TOOLS_H
#define KEST_SHARES_S2S_TOOLS_H

// The share-to-share synchronisation tools the share code tells of changes.

#include <initializer_list>

namespace kest::shares::s2s {

constexpr const char *kRemove = "/usr/kest/bin/s2s_rmWatchedShare";
constexpr const char *kAdd = "/usr/kest/bin/s2s_addWatchedShare";
constexpr const char *kRealtime = "/usr/kest/bin/s2s_syncShareRealtimeTask";

// The tool's exit status (non-zero a failure): 255 when it could not be
// started, -1 when it was killed or could not be forked.
int Run(const char *tool, std::initializer_list<const char *> args);

}  // namespace kest::shares::s2s

#endif
