#ifndef KEST_TESTS_SIGNAL_RECORDER_H
#define KEST_TESTS_SIGNAL_RECORDER_H

// What NamedProcess and the recorder program it runs agree on.

#include <csignal>

namespace kest::test {

// The environment of a recorder: its log, the descriptor it reports
// readiness on, and the pid file it writes (none when empty).
constexpr const char *kRecorderLogVar = "KEST_RECORDER_LOG";
constexpr const char *kRecorderReadyVar = "KEST_RECORDER_READY";
constexpr const char *kRecorderPidFileVar = "KEST_RECORDER_PIDFILE";

// A signal that only marks how far the log is written.
#define kRecorderMarkSignal (SIGRTMIN + 2)
constexpr const char *kRecorderMark = "MARK";

}  // namespace kest::test

#endif
