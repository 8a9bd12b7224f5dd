// The signal recorder that NamedProcess runs under a daemon's name: it
// records every signal a daemon reacts to as one line of its log ("HUP"),
// and ends after a TERM or INT.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "support/appliance/signal_recorder.h"

namespace {

struct Recorded {
    int number;
    const char *name;
};

// Line and newline go out in one write on a descriptor opened for appending, so a reader does not
// find the name without its newline between two calls.
void Append(int fd, const std::string &line)
{
    std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
}

}  // namespace

int main()
{
    using namespace kest::test;
    const Recorded recorded[] = {
        {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"}, {SIGUSR1, "USR1"},
        {SIGUSR2, "USR2"}, {SIGTERM, "TERM"}, {SIGALRM, "ALRM"},
    };
    const char *log = getenv(kRecorderLogVar);
    const char *ready = getenv(kRecorderReadyVar);
    const char *pidFile = getenv(kRecorderPidFileVar);
    if (log == nullptr || ready == nullptr) {
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    for (const Recorded &signal : recorded) {
        sigaddset(&set, signal.number);
    }
    sigaddset(&set, kRecorderMarkSignal);
    // Blocked before readiness is reported: a signal that comes early stays pending for
    // sigwaitinfo instead of ending the process by its default action.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        return 2;
    }
    if (pidFile != nullptr && pidFile[0] != '\0') {
        FILE *pid = fopen(pidFile, "w");
        if (pid == nullptr || fprintf(pid, "%u\n", static_cast<unsigned>(getpid())) < 0 ||
            fclose(pid) != 0) {
            return 2;
        }
    }
    // Comes last, when the log is open, the signals are blocked and the pid file, if asked for, is
    // complete.
    int readyFd = atoi(ready);
    (void)!write(readyFd, "r", 1);
    close(readyFd);
    for (;;) {
        // Linux hands out pending standard signals before real-time ones, so the mark follows
        // those pending with it. A standard signal sent again while still pending is recorded
        // once. A failed wait returns -1, matches nothing and loops.
        int number = sigwaitinfo(&set, nullptr);
        if (number == kRecorderMarkSignal) {
            Append(out, kRecorderMark);
            continue;
        }
        for (const Recorded &signal : recorded) {
            if (signal.number == number) {
                Append(out, signal.name);
            }
        }
        if (number == SIGTERM || number == SIGINT) {
            return 0;
        }
    }
}
