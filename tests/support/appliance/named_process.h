#ifndef KEST_TESTS_NAMED_PROCESS_H
#define KEST_TESTS_NAMED_PROCESS_H

// Real processes in place of the appliance's daemons: each runs under the
// program name and command line a test gives (what ps, killall and
// /proc/<pid>/cmdline show), can write its pid file, and records the signals
// it receives instead of acting on them. Inside the sandbox only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

class NamedProcess {
public:
    // Runs the program file `program` (a signal recorder placed there) with
    // the command line argv (argv[0] first; {program} when empty), writing
    // its pid as "%u\n" into pidFile when one is given. Returns once it is
    // ready to record.
    explicit NamedProcess(const std::string &program, std::vector<std::string> argv = {},
                          const std::string &pidFile = "");
    ~NamedProcess();  // kills it
    NamedProcess(const NamedProcess &) = delete;
    NamedProcess &operator=(const NamedProcess &) = delete;

    pid_t Pid() const { return pid_; }
    // The signals received since the last call (since the start for the
    // first), oldest first, by name without "SIG" ("HUP"); every signal sent
    // before the call is in it. A signal sent again before the first was
    // taken up counts once, as the kernel delivers it once: ask in between.
    std::vector<std::string> TakeSignals();

private:
    pid_t pid_ = -1;
    std::string log_;
    size_t taken_ = 0;  // log lines read by earlier calls
};

// A process that is no more: gone, or a zombie that nobody has reaped yet.
bool ProcessGone(pid_t pid);

}  // namespace kest::test

#endif
