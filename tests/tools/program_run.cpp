#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::tools {

namespace {

std::vector<char *> Argv(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const auto &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

long PeakKB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

int StatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramRun RunMeasured(const std::vector<std::string> &argv)
{
    std::vector<char *> args = Argv(argv);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    }
    if (pid == 0) {
        // Traced, so that it stops once more just before it exits, with its
        // memory still there to be read. Under an emulator, which cannot be
        // traced, it runs untraced and its peak memory stays unknown.
        if (chdir("/") != 0 ||
            (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 && errno != ENOSYS)) {
            _exit(126);
        }
        // A sanitizer build's leak check cannot run under a tracer.
        const char *options = getenv("ASAN_OPTIONS");
        std::string asan = std::string(options ? options : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramRun run;
    bool started = false;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("waitpid: ") + strerror(errno));
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run.status = StatusOf(status);
            break;
        }
        int signal = WSTOPSIG(status);
        int forward = 0;
        if (!started && signal == SIGTRAP) {
            // The stop after exec: from here on only its exit stops it.
            started = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        } else if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
            run.peakKB = PeakKB(pid);
        } else {
            forward = signal;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(forward)));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace kest::tools
