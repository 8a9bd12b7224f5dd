#ifndef KEST_TESTS_STEP_CUT_H
#define KEST_TESTS_STEP_CUT_H

// A step (a migration step, an archive) cut short as a power cut would cut it.

#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::test {

// The step in a child that dies, as at a power cut, right before its nth
// change of a name (a rename or exchange, a removal): every change before it
// landed, none after; programs it starts are not counted. The child's wait
// status: signalled when the cut came, an exit when the step made fewer
// changes (0 when it could not be started).
int RunStepCutBeforeChange(const std::function<void()> &step, int nth);

// The step in a child that dies at its first write that would take a file
// past `limit` bytes: every write before it landed, none after. The child's
// wait status (0 when it could not be started).
int RunStepCutAt(int (*step)(void), rlim_t limit);

}  // namespace kest::test

#endif
