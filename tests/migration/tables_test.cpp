// The rows of both tables, in their order. The tables are never walked here:
// outside the sandbox their steps would rewrite this machine's own files.

#include <gtest/gtest.h>
#include <vector>

#include "migration/migration_rows.h"

namespace {

using kest::test::Row;

void ExpectRows(const CONFIG_UPDATE_ENTRY *table, const std::vector<Row> &rows, size_t count)
{
    ASSERT_EQ(rows.size(), count) << "the rows of the whole table";
    size_t i = 0;
    for (; table[i].function != nullptr && i < rows.size(); ++i) {
        EXPECT_EQ(table[i].function, rows[i].step)
            << "row " << i + 1 << " should be " << rows[i].name;
        EXPECT_EQ(table[i].build, rows[i].build) << rows[i].name;
        EXPECT_EQ(table[i].event, rows[i].event) << rows[i].name;
    }
    EXPECT_EQ(i, rows.size()) << "rows before the end row";
    // The driver stops only at a row without a step; a table that lacks its
    // end row would run off into whatever follows it.
    ASSERT_EQ(table[i].function, nullptr) << "more rows than expected";
    EXPECT_EQ(table[i].build, 0u);
    EXPECT_EQ(table[i].event, static_cast<CONFIG_UPDATE_EVENT>(CONFIG_UPDATE_ALL));
}

TEST(MigrationTables, VersionTableRowsInOrder)
{
    ExpectRows(gMigrationTable1, kest::test::kMigrationRows1, 41);
}

TEST(MigrationTables, BootTableRowsInOrder)
{
    ExpectRows(gMigrationTable2, kest::test::kMigrationRows2, 9);
}

}  // namespace
