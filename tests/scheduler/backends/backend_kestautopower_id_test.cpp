// Power-schedule entries and the task ids that encode them.

#include <gtest/gtest.h>

#include "backends/backend_kestautopower.h"

namespace {

TEST(AutoPowerId, EntriesAndIdsConvertBothWays)
{
    // Read the ids by their digits: 7 062 07 30 is an enabled power-on entry with mask 62 at
    // 07:30. The last case is the largest id there is, since the mask ends at 255 although its
    // three digits have room for 999.
    const struct {
        KEST_POWER_SCHED entry;
        int kind;
        int32_t id;
    } cases[] = {
        {{1, 62, 7, 30}, KEST_POWER_SCHED_ON, 70620730},
        {{0, 0, 0, 0}, KEST_POWER_SCHED_ON, 60000000},
        {{1, 65, 23, 15}, KEST_POWER_SCHED_OFF, 90652315},
        {{0, 127, 0, 5}, KEST_POWER_SCHED_OFF, 81270005},
        {{1, 255, 99, 99}, KEST_POWER_SCHED_OFF, 92559999},  // bytes read from a file as they stand
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(kestautopower_get_from_psched(&c.entry, c.kind), c.id);
        KEST_POWER_SCHED entry = {9, 9, 9, 9};
        int kind = -1;
        ASSERT_EQ(kestautopower_id_to_psched(c.id, &entry, &kind), 1);
        EXPECT_EQ(entry.enabled, c.entry.enabled);
        EXPECT_EQ(entry.mask, c.entry.mask);
        EXPECT_EQ(entry.hour, c.entry.hour);
        EXPECT_EQ(entry.minute, c.entry.minute);
        EXPECT_EQ(kind, c.kind);
        EXPECT_NE(kestautopower_is_power_id(c.id), 0);
        EXPECT_EQ(kestautopower_id_to_psched(c.id, nullptr, nullptr), 1);
    }
}

TEST(AutoPowerId, IdsOutsideThePowerDigitsAreNoPowerIds)
{
    // 59999999 is one below the lowest id. 62560000 and 69990000 lie inside the range but carry
    // the masks 256 and 999, more than a byte holds.
    for (int32_t id : {-1, -70620730, 0, 1, 59999999, 100000000, INT32_MAX, 62560000, 69990000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(kestautopower_is_power_id(id), 0);
        KEST_POWER_SCHED entry = {9, 9, 9, 9};
        EXPECT_EQ(kestautopower_id_to_psched(id, &entry, nullptr), 0);
        EXPECT_EQ(entry.enabled, 9);
    }
}

TEST(AutoPowerId, EntriesAnIdCannotCarryHaveNone)
{
    // If these were not refused they would pass for other entries: enabled 2 would turn the
    // leading 6 into the 8 of a power-off id, hour 100 would carry into the mask and minute 100
    // into the hour.
    const KEST_POWER_SCHED entries[] = {{2, 1, 0, 0}, {1, 1, 100, 0}, {1, 1, 0, 100}};
    for (const auto &entry : entries) {
        EXPECT_EQ(kestautopower_get_from_psched(&entry, KEST_POWER_SCHED_ON), -1);
    }
    const KEST_POWER_SCHED fine = {1, 1, 0, 0};
    EXPECT_EQ(kestautopower_get_from_psched(&fine, 2), -1);
    EXPECT_EQ(kestautopower_get_from_psched(nullptr, KEST_POWER_SCHED_ON), -1);
}

}  // namespace
