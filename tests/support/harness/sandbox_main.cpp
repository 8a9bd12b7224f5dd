// main of the test binaries that touch appliance paths: they run only inside
// kest-sandbox, never against this machine's own files.

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "support/appliance/appliance.h"

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || strcmp(argv[i], "--gtest_list_tests") == 0;
    }
    if (!listing && !kest::test::InSandbox()) {
        fprintf(stderr,
                "%s writes appliance paths and runs only inside the appliance sandbox:\n"
                "  build/<config>/bin/run-in-sandbox %s [--gtest_filter=...]\n",
                argv[0], argv[0]);
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
