#ifndef KEST_SERVICES_PROGRAM_OUTPUT_H
#define KEST_SERVICES_PROGRAM_OUTPUT_H

// The output of an appliance tool, run from an argument vector (never a shell
// line: every argument reaches it as it is), with standard input and error on
// /dev/null and none of the caller's lock-table locks.

#include <string>
#include <vector>

namespace kest::services {

// Runs argv[0] and collects every line of its standard output, line ends
// included (the tool runner of tool_run.h). False (with errno) when it could
// not be run or was killed. *status gets its exit status, or -1.
bool ProgramOutput(const std::vector<std::string> &argv, std::vector<std::string> *lines,
                   int *status = nullptr);

}  // namespace kest::services

#endif
