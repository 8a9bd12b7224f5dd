#ifndef KEST_TESTS_TARGET_PROGRAM_H
#define KEST_TESTS_TARGET_PROGRAM_H

// Programs of this build started from a shell line. On an emulated target
// (the 32-bit ARM build under qemu-user) the kernel cannot start them by
// itself: the exec functions of a test program put the emulator in front of
// them unasked (target_exec.cpp), a shell does not.

#include <string>

namespace kest::test {

// `text` as one word of a shell line.
std::string ShellQuote(const std::string &text);

// The built program `path` as the start of a shell line, quoted: the path
// itself, or the emulator's command for it that keeps `path` as argv[0].
std::string ShellProgram(const std::string &path);

// Runs a shell line: what it wrote to its standard output, its exit status
// in `status` (-1 when it did not exit).
std::string ShellOutput(const std::string &line, int &status);

// The number to pass to kill() for the signal `signal` as a program of this
// machine (a stand-in) counts it. The same but for real-time signals under
// the emulator, which shifts those (see the .cpp).
int MachineSignal(int signal);

}  // namespace kest::test

#endif
