#ifndef KEST_SERVICES_TIME_MACHINE_SHARE_H
#define KEST_SERVICES_TIME_MACHINE_SHARE_H

// What setting and clearing the Time Machine target share have in common.

namespace kest::services {

// The name of the share as stored (492 bytes: the longest stored name).
constexpr int kTimeMachineShareSize = 492;

// Whether szName names the target: 1 it does, 0 no target or another one, -1
// when the target cannot be read (logged). The current target goes to szCurrent.
int IsTimeMachineShare(const char *szName, char *szCurrent);

// Sets "time_machine_share" (logged on failure). 0 or -1.
int SetTimeMachineShare(const char *szName);

// The service announcer publishes the target: restarts it. 0 or -1 (logged).
int RestartAnnouncer();

}  // namespace kest::services

#endif
