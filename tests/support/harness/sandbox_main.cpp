// main of the test programs that touch appliance paths: each of their tests
// runs in an appliance sandbox of its own, never against this machine's own
// files (test_runner.h).

#include "support/harness/test_runner.h"

int main(int argc, char **argv)
{
    return kest::test::RunTestProgram(argc, argv, kest::test::Isolation::kSandbox);
}
