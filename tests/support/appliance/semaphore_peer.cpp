/*
 * Drives a helper program that works on a semaphore from a process of its own. A SemaphorePeer
 * starts it with "hold" and follows it by lines: "held" once it has the unit, then, after a
 * newline from here, "given" and exit status 0. PeerMakesSet and PeerTakes run it to its end
 * instead and take status 0 for yes.
 */
#include "support/appliance/semaphore_peer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kest::test {

namespace {

constexpr const char *kSemaphorePeerProgram = KEST_BIN_DIR "/kest-semaphore-peer";

// Through unsigned first, so that a negative key is not sign-extended: -1 becomes 4294967295.
std::string PeerKeyArgument(key_t key)
{
    return std::to_string(static_cast<unsigned long>(static_cast<unsigned>(key)));
}

// Runs the peer with its input and output on pipes; its pid.
pid_t StartSemaphorePeer(const std::vector<std::string> &args, int *input, int *output)
{
    int in[2];
    int out[2];
    // The flag closes these descriptors at exec; the copies dup2 makes at 0 and 1 do not carry it
    // and stay open in the peer.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipes for the semaphore peer");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork of the semaphore peer");
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(kSemaphorePeerProgram));
        for (const std::string &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(kSemaphorePeerProgram, argv.data());
        _exit(127);
    }
    // The peer's ends are closed here, so that a read of its output can end when the peer does.
    close(in[0]);
    close(out[1]);
    *input = in[1];
    *output = out[0];
    return pid;
}

int SemaphorePeerEnd(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A peer killed by SIGKILL, signal 9, gives 137, which no caller can take for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunSemaphorePeer(const std::vector<std::string> &args)
{
    int input = -1;
    int output = -1;
    pid_t pid = StartSemaphorePeer(args, &input, &output);
    close(input);
    char buffer[256];
    // Draining keeps the peer from blocking on a full pipe.
    while (read(output, buffer, sizeof buffer) > 0) {
    }
    close(output);
    return SemaphorePeerEnd(pid);
}

}  // namespace

SemaphorePeer::SemaphorePeer(key_t key)
{
    pid_ = StartSemaphorePeer({PeerKeyArgument(key), "hold"}, &input_, &output_);
}

SemaphorePeer::~SemaphorePeer()
{
    Kill();
}

// Bytes past the newline stay in pending_ for the next call: after "held\ngiv" the line is "held"
// and "giv" waits for its rest. Without `wait`, poll returns at once and a partial line is kept.
bool SemaphorePeer::ReadLine(std::string *line, bool wait)
{
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        struct pollfd ready = {output_, POLLIN, 0};
        if (output_ < 0 || poll(&ready, 1, wait ? -1 : 0) != 1) {
            return false;
        }
        char buffer[64];
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

bool SemaphorePeer::WaitHeld()
{
    std::string line;
    // Once held_ is set nothing more is read, so the "given" line is left for Release.
    if (!held_ && ReadLine(&line, true)) {
        held_ = line == "held";
    }
    return held_;
}

bool SemaphorePeer::Holds()
{
    std::string line;
    if (!held_ && ReadLine(&line, false)) {
        held_ = line == "held";
    }
    return held_;
}

bool SemaphorePeer::Release()
{
    if (pid_ < 0) {
        return false;
    }
    // Blocks until the peer has the unit or ends, so releasing a peer that still queues for it
    // waits too.
    bool held = WaitHeld();
    // A line, not the input's end: a process forked meanwhile holds the
    // pipe's other end too.
    struct sigaction ignore = {};
    struct sigaction saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);  // a peer that died is no reason to die
    bool told = write(input_, "\n", 1) == 1;
    sigaction(SIGPIPE, &saved, nullptr);
    close(input_);
    input_ = -1;
    std::string line;
    bool given = ReadLine(&line, true) && line == "given";
    close(output_);
    output_ = -1;
    int status = SemaphorePeerEnd(pid_);
    pid_ = -1;
    held_ = false;
    return held && told && given && status == 0;
}

// Also works after Release or a first Kill: what is already closed or reaped is -1 and is skipped.
void SemaphorePeer::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        SemaphorePeerEnd(pid_);
        pid_ = -1;
    }
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    held_ = false;
}

bool PeerMakesSet(key_t key)
{
    return RunSemaphorePeer({PeerKeyArgument(key), "make"}) == 0;
}

bool PeerTakes(key_t key, unsigned seconds)
{
    return RunSemaphorePeer({PeerKeyArgument(key), "try", std::to_string(seconds)}) == 0;
}

}  // namespace kest::test
