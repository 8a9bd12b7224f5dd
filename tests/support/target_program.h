#ifndef KEST_TEST_TARGET_PROGRAM_H
#define KEST_TEST_TARGET_PROGRAM_H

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

}  // namespace kest::test

#endif
