#ifndef KEST_TESTS_CUTTING_PROGRAMS_H
#define KEST_TESTS_CUTTING_PROGRAMS_H

// Programs as a power cut sees them, for the steps that write through
// programs: each runs as itself, except that one chosen run of any of them
// stops a process with SIGKILL, as if the power had been cut there. A cut cp
// has written the first half of its source where it would write it; any
// other program cut has not run.

#include <functional>
#include <string>
#include <vector>

namespace kest::test {

// The programs at these paths (e.g. "/bin/cp", "/bin/rm") made so, inside
// the sandbox only; once for each.
void InstallCuttingPrograms(const std::vector<std::string> &paths);

// The body in a child whose `run`th program run (0: none) is cut; the
// child's wait status. The runs are counted afresh, and no cut is armed once
// it returns.
int RunCutAt(unsigned run, const std::function<int()> &body);

// The runs of those programs in the last RunCutAt.
unsigned CuttingProgramRuns();

}  // namespace kest::test

#endif
