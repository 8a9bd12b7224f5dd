#ifndef KEST_TEST_SIGNAL_RECORDER_H
#define KEST_TEST_SIGNAL_RECORDER_H

// A daemon the code under test signals through its pid file (crond behind
// /var/run/crond.pid): a child process that writes its pid there and records
// every signal it gets, in order; the pid file goes with it. Inside the
// sandbox only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

class SignalRecorder {
public:
    explicit SignalRecorder(const std::string &pidFile);
    ~SignalRecorder();
    SignalRecorder(const SignalRecorder &) = delete;
    SignalRecorder &operator=(const SignalRecorder &) = delete;

    pid_t Pid() const { return pid_; }
    // Every signal received so far, oldest first: the ones sent before the
    // call have all arrived when it returns. Throws when the process is gone.
    std::vector<int> Signals();

private:
    std::string pidFile_;
    pid_t pid_ = -1;
    int reportFd_ = -1;
    std::vector<int> received_;
};

}  // namespace kest::test

#endif
