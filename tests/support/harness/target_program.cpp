#include "support/harness/target_program.h"

#include <cstdio>
#include <sys/wait.h>

namespace kest::test {

std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ShellProgram(const std::string &path)
{
    const std::string emulator = KEST_TARGET_EMULATOR;
    if (emulator.empty()) {
        return ShellQuote(path);
    }
    return ShellQuote(emulator) + " -0 " + ShellQuote(path) + " " + ShellQuote(path);
}

std::string ShellOutput(const std::string &line, int &status)
{
    status = -1;
    std::string output;
    FILE *pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    int ended = pclose(pipe);
    status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return output;
}

int MachineSignal(int signal)
{
    // qemu-user carries the target's real-time signals from its first one, 32,
    // on the machine's from the first that its C library leaves free,
    // SIGRTMIN (34): the target's signal n arrives as n + 2.
    constexpr int kTargetFirstRealtime = 32;
    constexpr int kMachineFirstRealtime = 34;
    const std::string emulator = KEST_TARGET_EMULATOR;
    if (emulator.empty() || signal < kTargetFirstRealtime) {
        return signal;
    }
    return signal - (kMachineFirstRealtime - kTargetFirstRealtime);
}

}  // namespace kest::test
