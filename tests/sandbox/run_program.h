#ifndef KEST_TESTS_RUN_PROGRAM_H
#define KEST_TESTS_RUN_PROGRAM_H

// Running a machine program from the sandbox launcher or a test, without a
// shell and without the library's runner under test.

#include <string>
#include <vector>

namespace kest::sandbox {

// Runs a program with arguments (no shell), waits, returns its exit status
// (128 + signal when killed). Throws when it cannot be started. With a
// stdoutPath its standard output goes to that file (created or emptied).
int RunProgram(const std::vector<std::string> &argv, const std::string &stdoutPath = "");

}  // namespace kest::sandbox

#endif
