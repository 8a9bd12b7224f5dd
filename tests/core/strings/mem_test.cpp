/*
 * Runs the two growth helpers against real heap blocks and checks the result, the error code and
 * who owns the block afterwards. A table drives the ordinary and refused requests, and separate
 * tests cover missing arguments and allocations that must fail. The error code persists between
 * calls, so it is reset before each call whose code is checked.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "qlib_err.h"
#include "qlib_mem.h"

namespace {

// No allocator can meet this, on a 64-bit host or on the 32-bit target (every
// allocator refuses a size above PTRDIFF_MAX); the failure paths run without
// exhausting memory.
constexpr size_t kImpossible = static_cast<size_t>(PTRDIFF_MAX) + 1;

struct GrowCase {
    const char *name;
    size_t initialBytes;  // 0: start from a null buffer
    // The size the caller claims, which may differ from the real block: the last row passes 16
    // bytes recorded as 0 and must be refused.
    size_t recorded;
    size_t need;
    int result;
    size_t recordedAfter;
    int code;
};

}  // namespace

TEST(CheckAndRealloc, GrowsOnlyWhenTheRecordedSizeIsShort)
{
    const GrowCase cases[] = {
        {"null buffer is allocated", 0, 0, 24, 0, 24, 0},
        {"enough room stays", 16, 16, 8, 0, 16, 0},
        {"equal need stays", 16, 16, 16, 0, 16, 0},
        {"short buffer grows to the need", 16, 16, 32, 0, 32, 0},
        {"need of zero", 16, 16, 0, -1, 16, QLIB_ERR_BAD_PARAMETER},
        {"block without recorded size", 16, 0, 32, -1, 0, QLIB_ERR_BAD_PARAMETER},
    };
    for (const GrowCase &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        char *data = nullptr;
        if (c.initialBytes > 0) {
            data = static_cast<char *>(malloc(c.initialBytes));
            memset(data, 'x', c.initialBytes);
        }
        void *buffer = data;
        size_t recorded = c.recorded;
        EXPECT_EQ(QLIBCCheckAndRealloc(&buffer, &recorded, c.need), c.result);
        EXPECT_EQ(recorded, c.recordedAfter);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        // Holds for the refused rows too, because a bad parameter leaves the caller's block in
        // place. The loops below read through this pointer.
        ASSERT_NE(buffer, nullptr);
        const char *bytes = static_cast<const char *>(buffer);
        for (size_t i = 0; i < c.initialBytes; ++i) {
            ASSERT_EQ(bytes[i], 'x') << "byte " << i << " of the old content";
        }
        // Only a first allocation must come back zeroed. When 16 bytes grow to 32, just the first
        // 16 are checked, so bytes 16 to 31 have no promised content.
        if (c.initialBytes == 0) {
            for (size_t i = 0; i < recorded; ++i) {
                ASSERT_EQ(bytes[i], 0) << "byte " << i << " of a new buffer";
            }
        }
        free(buffer);
    }
}

TEST(CheckAndRealloc, RefusesMissingArguments)
{
    size_t recorded = 0;
    void *buffer = nullptr;
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCCheckAndRealloc(&buffer, nullptr, 8), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCCheckAndRealloc(nullptr, &recorded, 8), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(buffer, nullptr);
}

TEST(CheckAndRealloc, FailedGrowthFreesTheOldBlock)
{
    void *buffer = malloc(16);
    size_t recorded = 16;
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCCheckAndRealloc(&buffer, &recorded, kImpossible), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OUT_OF_MEMORY);
    // The leak checker reports the block if it was not freed.
    EXPECT_EQ(buffer, nullptr);

    // The buffer is null by now, so this failure comes from a first allocation instead of a
    // growth.
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCCheckAndRealloc(&buffer, &recorded, kImpossible), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(buffer, nullptr);
}

TEST(ReallocOrFree, NeverLeavesAStaleBlock)
{
    // A size of zero frees the block and returns null, so the caller has nothing left to release.
    EXPECT_EQ(QLIBCReallocOrFree(malloc(32), 0), nullptr);
    EXPECT_EQ(QLIBCReallocOrFree(nullptr, 0), nullptr);
    EXPECT_EQ(QLIBCReallocOrFree(malloc(32), kImpossible), nullptr);

    char *grown = static_cast<char *>(QLIBCReallocOrFree(nullptr, 4));
    ASSERT_NE(grown, nullptr);
    // Four bytes include the terminator, which must survive the move for the string comparison
    // below.
    memcpy(grown, "abc", 4);
    grown = static_cast<char *>(QLIBCReallocOrFree(grown, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abc");
    free(grown);
}
