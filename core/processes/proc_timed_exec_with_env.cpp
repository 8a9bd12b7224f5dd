#include "qlib_proc.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "proc_child.h"
#include "qlib_err.h"

namespace {

constexpr int kMaxArgs = 30;

// The self-pipe: the SIGCHLD handler wakes the waiting select through it.
// Process-wide, so one timed exec at a time.
int selfPipe[2] = {-1, -1};

void OnChildSignal(int)
{
    int saved = errno;
    if (selfPipe[1] >= 0) {
        ssize_t ignored = write(selfPipe[1], "", 1);
        (void)ignored;  // a full pipe has woken the reader already
    }
    errno = saved;
}

void DrainSelfPipe()
{
    char buf[4096];
    while (read(selfPipe[0], buf, sizeof buf) > 0) {
    }
}

int64_t NowNanos()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

enum class Outcome { kExited, kTimedOut, kNoChild, kWaitFailed };

// Sleeps on the self-pipe until our child is reaped or the deadline passes.
// Any other child's end, or any other signal, only wakes the loop: it
// checks for our child without blocking and sleeps again for what is left.
Outcome AwaitChild(pid_t pid, int64_t deadline, int *status)
{
    for (;;) {
        pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) {
            return Outcome::kExited;
        }
        if (done < 0 && errno != EINTR) {
            return errno == ECHILD ? Outcome::kNoChild : Outcome::kWaitFailed;
        }
        int64_t left = deadline - NowNanos();
        if (left <= 0) {
            return Outcome::kTimedOut;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(selfPipe[0], &readable);
        struct timeval timeout = {static_cast<time_t>(left / 1000000000),
                                  static_cast<suseconds_t>(left % 1000000000 / 1000)};
        if (select(selfPipe[0] + 1, &readable, nullptr, nullptr, &timeout) > 0) {
            DrainSelfPipe();
        }
    }
}

int RunTimed(unsigned long ulSecTimeout, const char *szfProg, char *const argv[])
{
    if (pipe2(selfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        selfPipe[0] = selfPipe[1] = -1;
        return -1;
    }
    // Our handler takes the place of whatever the caller had, SA_NOCLDWAIT
    // and SIG_IGN included, until we are done.
    struct sigaction previous;
    struct sigaction wake = {};
    wake.sa_handler = OnChildSignal;
    sigemptyset(&wake.sa_mask);
    sigaction(SIGCHLD, &wake, &previous);

    int result = -1;
    pid_t pid = fork();
    if (pid == 0) {
        kest::core::PrepareChild(true);
        execv(szfProg, argv);
        _exit(255);
    }
    if (pid > 0) {
        // Long limits are cut to what the clock arithmetic holds (68 years).
        unsigned long seconds = ulSecTimeout > 0x7FFFFFFFul ? 0x7FFFFFFFul : ulSecTimeout;
        int64_t deadline = NowNanos() + static_cast<int64_t>(seconds) * 1000000000;
        int status = 0;
        switch (AwaitChild(pid, deadline, &status)) {
        case Outcome::kExited:
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        case Outcome::kNoChild:
            result = 0;
            break;
        case Outcome::kWaitFailed:
            break;
        case Outcome::kTimedOut:
            kill(pid, SIGTERM);
            usleep(500);
            kill(pid, SIGKILL);
            kest::core::WaitChild(pid, &status);
            QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
            result = 0;
            break;
        }
    }

    sigaction(SIGCHLD, &previous, nullptr);
    close(selfPipe[0]);
    close(selfPipe[1]);
    selfPipe[0] = selfPipe[1] = -1;
    return result;
}

}  // namespace

int QLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    QLIB_ARG_CHECK_TEXT(0 < ulSecTimeout, "0 < ulSecTimeout", ulSecTimeout, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szfProg, "((void *)0) != szfProg", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 != *szfProg, "0 != *szfProg", 0, -1);

    char *argv[kMaxArgs + 2] = {const_cast<char *>(szfProg)};
    va_list args;
    va_start(args, szfProg);
    for (int i = 1; i <= kMaxArgs; ++i) {
        argv[i] = va_arg(args, char *);
        if (argv[i] == nullptr) {
            break;
        }
    }
    va_end(args);

    int result = RunTimed(ulSecTimeout, szfProg, argv);
    if (result < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return result;
}
