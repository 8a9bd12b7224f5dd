/*
 * Checks a result record made of a plugin flag and one int error code per item. QLIBCMResultAlloc
 * makes an empty record, QLIBCMResultInit sizes and fills it, and setters and getters then work on
 * it until QLIBCMResultFree. Init may return another block when it grows the record, so a caller
 * goes on with the returned pointer. Refusals show in the shared error code, which is set to 0
 * before each refused call so that an earlier value cannot pass for a new one.
 */
#include <climits>
#include <gtest/gtest.h>

#include "qlib_err.h"
#include "qlib_mresult.h"

TEST(MResult, NewRecordHasRoomFor80BytesAndNoItems)
{
    PQLIBMRESULT record = QLIBCMResultAlloc();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cbAlloc, 80);
    EXPECT_EQ(record->nItems, 0);
    EXPECT_EQ(QLIBCMResultPluginSuccess(record), 1);
    EXPECT_EQ(QLIBCMResultCoreErrorsGet(record), nullptr);
    QLIBCMResultFree(record);
    QLIBCMResultFree(nullptr);
}

TEST(MResult, InitGrowsOnlyPastTheRecordedSize)
{
    struct Case {
        int count;
        int allocated;
    };
    // count x 4 + 16 bytes, grown to that rounded down to 8, plus 8.
    const Case cases[] = {{0, 80}, {16, 80}, {17, 88}, {18, 96}, {100, 424}};
    // 16 items need 16 x 4 + 16 = 80 bytes and still fit. 17 need 84, which rounds down to 80 and
    // grows to 88; 18 need 88 and grow to 96.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        PQLIBMRESULT record = QLIBCMResultAlloc();
        ASSERT_NE(record, nullptr);
        // Sets the flag first, so the success read after Init proves that Init clears it.
        ASSERT_EQ(QLIBCMResultSetPluginError(record), 0);
        PQLIBMRESULT before = record;
        record = QLIBCMResultInit(record, c.count, 0x1400);
        ASSERT_NE(record, nullptr);
        // A block that grows may move or stay, so the address is compared only where 80 bytes
        // suffice.
        if (c.allocated == 80) {
            EXPECT_EQ(record, before);
        }
        EXPECT_EQ(record->cbAlloc, c.allocated);
        EXPECT_EQ(record->nItems, c.count);
        EXPECT_EQ(QLIBCMResultPluginSuccess(record), 1);
        int *codes = QLIBCMResultCoreErrorsGet(record);
        if (c.count == 0) {
            EXPECT_EQ(codes, nullptr);
        }
        for (int i = 0; i < c.count; ++i) {
            ASSERT_EQ(codes[i], 0x1400) << i;
        }
        QLIBCMResultFree(record);
    }
}

TEST(MResult, InitRefusesCountsWithoutASize)
{
    PQLIBMRESULT record = QLIBCMResultAlloc();
    ASSERT_NE(record, nullptr);
    // INT_MAX / 4 is 536870911: times 4 plus 16 is 2147483660, past INT_MAX.
    for (int count : {-1, INT_MIN, INT_MAX / 4, INT_MAX}) {
        SCOPED_TRACE(count);
        QLIBCErrSetCode(0);
        // The result is not stored in record: a refusal returns null but leaves the old block
        // allocated, and the caller still has to free it.
        EXPECT_EQ(QLIBCMResultInit(record, count, 0), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(record->cbAlloc, 80);
    }
    QLIBCMResultFree(record);
}

TEST(MResult, CodesAndThePluginFlag)
{
    PQLIBMRESULT record = QLIBCMResultInit(QLIBCMResultAlloc(), 3, 0);
    ASSERT_NE(record, nullptr);
    // Index 3 is one past the last of three items.
    for (int index : {3, -1, INT_MAX}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCMResultSetCoreError(record, index, 0x2000), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(QLIBCMResultSetCoreError(record, 2, 0x2000), 0);
    EXPECT_EQ(QLIBCMResultSetCoreError(record, 0, 0x1400), 0);
    int *codes = QLIBCMResultCoreErrorsGet(record);
    EXPECT_EQ(codes[0], 0x1400);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(codes[2], 0x2000);

    EXPECT_EQ(QLIBCMResultPluginSuccess(record), 1);
    EXPECT_EQ(QLIBCMResultSetPluginError(record), 0);
    EXPECT_EQ(QLIBCMResultPluginSuccess(record), 0);
    record = QLIBCMResultInit(record, 1, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(QLIBCMResultPluginSuccess(record), 1);
    QLIBCMResultFree(record);
}

TEST(MResult, NullRecordIsRefusedEverywhere)
{
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCMResultInit(nullptr, 1, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBIMResultExpand(nullptr, 100), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCMResultCoreErrorsGet(nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCMResultSetCoreError(nullptr, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    // 0 is also the answer for a plugin error; the error code marks the null record.
    EXPECT_EQ(QLIBCMResultPluginSuccess(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}
