/*
 * Checks a table of bytes written against a package's stated size in KB, expecting progress from 0
 * to 70.
 */
#include <gtest/gtest.h>

#include "updt_data_stage.h"

TEST(DecompressProgress, StaysWithinTheStagesRange)
{
    struct Case {
        const char *what;
        int64_t bytes;
        int64_t extractKB;
        // Share of 70, cut down: 999 of 1000 KB is 69.93, so 69.
        int value;
    } cases[] = {
        {"nothing written yet", 0, 1000, 0},
        {"less than a KB counts nothing", 1023, 1, 0},
        {"half", 500 * 1024, 1000, 35},
        {"truncated, not rounded", 999 * 1024, 1000, 69},
        {"all of it", 1000 * 1024, 1000, 70},
        {"more than the package said", 5000 * 1024, 1000, 70},
        {"a package without a size", 4096, 0, 0},
        {"a negative size", 4096, -5, 0},
    };
    for (const auto &c : cases) {
        // The case's text names the failing row, as the loop runs on.
        EXPECT_EQ(UPDTDecompressProgress(c.bytes, c.extractKB), c.value) << c.what;
    }
}
