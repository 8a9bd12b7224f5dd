/*
 * Checks that the patch file names come as 64-byte slots in the caller's buffer, and that bad
 * arguments leave buffer and count alone.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "kest_system.h"
#include "qlib_err.h"

namespace {

TEST(SystemPatchFiles, FillsAsManySlotsAsTheBufferHolds)
{
    char buf[300];
    memset(buf, 'Z', sizeof buf);
    int count = 0;
    ASSERT_EQ(KESTSystemPatchFileGet(buf, 64, &count), 0);
    // The count is 4 though 64 bytes hold one slot, so it does not tell how many slots were
    // filled.
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(buf, "zImage");
    EXPECT_EQ(buf[64], 'Z');

    ASSERT_EQ(KESTSystemPatchFileGet(buf, sizeof buf, &count), 0);
    const char *names[] = {"zImage", "rd.bin", "updater", "VERSION"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(buf + 64 * i, names[i]);
    }
    // Four slots end at byte 255, and the byte after them must stay untouched.
    EXPECT_EQ(buf[255], '\0');
    EXPECT_EQ(buf[256], 'Z');
}

TEST(SystemPatchFiles, RefusesAMissingOrEmptyBuffer)
{
    char buf[64] = "untouched";
    int count = -1;
    const struct {
        char *buf;
        size_t size;
        int *count;
    } cases[] = {{nullptr, 64, &count}, {buf, 0, &count}, {buf, 64, nullptr}};
    for (const auto &c : cases) {
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSystemPatchFileGet(c.buf, c.size, c.count), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(count, -1);
}

}  // namespace
