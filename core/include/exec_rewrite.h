#ifndef KEST_CORE_EXEC_REWRITE_H
#define KEST_CORE_EXEC_REWRITE_H

// The runner execs a program as it was asked to, unless the program that
// links it defines RewriteExec: then each exec is put to it first, in the
// caller before the child starts, so that the child only execs what is
// ready. An emulated test build defines it to put its emulator in front of
// its own programs, which the kernel cannot start by itself
// (tests/support/harness/target_exec.cpp); nothing else does.

#include <string>
#include <vector>

namespace kest::core {

// True with `instead` (the argument vector to exec, its first word the file
// to run) when the exec of `file` with `argv` is to be made so.
__attribute__((weak)) bool RewriteExec(const std::string &file,
                                       const std::vector<std::string> &argv,
                                       std::vector<std::string> &instead);

}  // namespace kest::core

#endif
