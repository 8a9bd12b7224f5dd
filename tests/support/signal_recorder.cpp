/*
 * A child process stands in for a daemon: it holds back incoming signals, takes them one at a time
 * and writes each number as a single byte into a pipe. The constructor forks it and waits on a
 * second pipe until the pid file is written, so whoever reads that file then finds a process ready
 * to be signalled. Signals() sends a marker signal of its own and reads the report pipe until the
 * marker comes back, adding what came before to the list kept since construction.
 */
#include "signal_recorder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appliance.h"

namespace kest::test {

namespace {

// Standard signals pending together are taken lowest first and every one of
// them before a real-time signal, so a real-time marker sent after the others
// comes back last.
const int kMarker = SIGRTMIN + 1;

[[noreturn]] void Record(int reportFd, const std::string &pidFile, int readyFd)
{
    // Blocked before the pid file exists: a signal sent as soon as the pid can be read stays
    // pending for sigwaitinfo instead of killing the child.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    // The child loops forever, so it has to die with its parent even when the destructor never
    // runs.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string pid = std::to_string(getpid()) + "\n";
    int fd = open(pidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    if (fd >= 0) {
        close(fd);
    }
    char ready = ok ? 1 : 0;
    if (write(readyFd, &ready, 1) != 1 || !ok) {
        _exit(1);
    }
    close(readyFd);
    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&all, &info);
        if (sig > 0) {
            unsigned char byte = static_cast<unsigned char>(sig);
            if (write(reportFd, &byte, 1) != 1) {
                _exit(1);
            }
        }
    }
}

}  // namespace

SignalRecorder::SignalRecorder(const std::string &pidFile) : pidFile_(pidFile)
{
    WriteFile(pidFile, "");  // its directory, and a check that this is the sandbox
    int report[2];
    int ready[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    }
    if (pid_ == 0) {
        close(report[0]);
        close(ready[0]);
        Record(report[1], pidFile, ready[1]);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of blocking.
    close(report[1]);
    close(ready[1]);
    reportFd_ = report[0];
    char started = 0;
    bool ok = read(ready[0], &started, 1) == 1 && started == 1;
    close(ready[0]);
    if (!ok) {
        throw std::runtime_error("the signal recorder did not start");
    }
}

SignalRecorder::~SignalRecorder()
{
    if (pid_ > 0) {
        // SIGKILL is the one that works here, since the child cannot block it; waitpid then reaps
        // the child.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        unlink(pidFile_.c_str());
    }
    if (reportFd_ >= 0) {
        close(reportFd_);
    }
}

std::vector<int> SignalRecorder::Signals()
{
    if (kill(pid_, kMarker) != 0) {
        throw std::runtime_error("the signal recorder is gone");
    }
    for (;;) {
        pollfd wait = {reportFd_, POLLIN, 0};
        unsigned char byte = 0;
        if (poll(&wait, 1, 10000) != 1 || read(reportFd_, &byte, 1) != 1) {
            throw std::runtime_error("the signal recorder does not answer");
        }
        // The marker ends this round and is not stored, so callers never see it.
        if (byte == kMarker) {
            return received_;
        }
        received_.push_back(byte);
    }
}

}  // namespace kest::test
