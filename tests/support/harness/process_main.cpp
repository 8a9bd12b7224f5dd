// main of the test programs that run directly on this machine: each of their
// tests runs in a process of its own (test_runner.h).

#include "support/harness/test_runner.h"

int main(int argc, char **argv)
{
    return kest::test::RunTestProgram(argc, argv, kest::test::Isolation::kProcess);
}
