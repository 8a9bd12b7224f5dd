#ifndef KEST_TESTS_TEST_RUNNER_H
#define KEST_TESTS_TEST_RUNNER_H

// The main of every test program. The program starts once, lists its tests,
// and runs each in a child forked for it alone: the test starts from the
// program's state before any test ran and what it changes in its process
// ends with it. A sandboxed program's child first makes a fresh appliance
// sandbox of its own (tests/sandbox/sandbox_root.h), so nothing a test
// leaves (files, mounts, processes, IPC, network devices) is seen by the
// next. A test that runs past its limit is stopped with everything it
// started; each test's result is named with its time, a crash with its
// signal also where a sanitizer caught it (and exited after its report).
//
//   PROGRAM [Google Test flags] [--kest_shard=K/N] [--kest_first=FILTER
//           --kest_part=first|rest] [--kest_report=FILE] [--kest_limit=SECONDS]
//           [--kest_lists=DIR]
//   PROGRAM --kest_list=FILE
//
// --kest_shard=K/N   the K-th of N shards: every N-th of the chosen tests; a
//                    passing test's output is left out then, a failing one's shown
// --kest_first, --kest_part
//                    the tests the Google Test filter names (first), or the others
// --kest_report      a line for each test, tab-separated: its name, result, seconds and
//                    the seconds of processor time its processes took
// --kest_limit       each test's limit in seconds (300; KEST_TEST_LIMIT in the environment
//                    when the flag is not given, as scripts/test --limit sets it)
// --kest_lists=DIR   the folder of every program's list: a KEST_TEST_REGEX that
//                    names none of their tests fails (without it: none of this program's)
// --kest_list        writes "first" or "rest" and a name for each test, a line each
// KEST_TEST_REGEX    (environment) only the tests whose full name this extended
//                    regular expression finds, as ctest -R finds a test
//
// Inside the sandbox tool (run-in-sandbox) a sandboxed program runs the
// tests it is given in that one sandbox, one after another, as Google Test does.

namespace kest::test {

enum class Isolation {
    kProcess,  // a child process of its own
    kSandbox,  // and a fresh appliance sandbox around it
};

int RunTestProgram(int argc, char **argv, Isolation isolation);

}  // namespace kest::test

#endif
