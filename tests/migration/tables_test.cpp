#include <gtest/gtest.h>

#include "migration_tables.h"

namespace {

// The driver stops only at a row without a step; a table that lacks its end
// row would run off into whatever follows it.
TEST(MigrationTables, EndWithTheEndRowAndWalkCleanly)
{
    for (const CONFIG_UPDATE_ENTRY *table : {gMigrationTable1, gMigrationTable2}) {
        const CONFIG_UPDATE_ENTRY *row = table;
        while (row->function) {
            ++row;
        }
        EXPECT_EQ(row->build, 0u);
        EXPECT_EQ(row->event, static_cast<CONFIG_UPDATE_EVENT>(CONFIG_UPDATE_ALL));
        EXPECT_EQ(ConfigUpdateRun(1, CONFIG_UPDATE_ALL, table), 0);
    }
}

}  // namespace
