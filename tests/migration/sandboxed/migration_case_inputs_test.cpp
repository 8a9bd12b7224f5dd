// The binary entries of the migration cases, read back the way their readers
// read them.

#include <cstdint>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "migration_case.h"
#include "support/appliance/appliance.h"

namespace kest::test {
namespace {

// Builds binary inputs with MakeBinaryInput and reads them back: ring logs through RingUsers, a
// database through sqlite, a zone by comparison with the system's file. The ring fields are
// little-endian, so this reads from the highest byte down: the bytes 10 00 give 16. A ring file
// starts with a 16-byte header that holds the start offset at 8 and the end offset at 12. Reading
// past the end of the bytes throws, which fails the test.
uint32_t LE(const std::string &bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    }
    return value;
}

// The users of the records, oldest first, as the log conversion walks a ring:
// from the start to a length of 0 or the end of the file, then, when the ring
// has wrapped, from the first record up to the end offset.
std::vector<std::string> RingUsers(const std::string &file)
{
    std::vector<std::string> users;
    auto run = [&](size_t at, size_t stop) {
        while (at + 2 <= stop) {
            uint32_t length = LE(file, at, 2);
            // The length counts its own two bytes. A 0 would never advance the walk, and a 1 would
            // make length - 2 wrap round to a huge count.
            if (length < 2) {
                break;
            }
            std::string body = file.substr(at + 2, length - 2);
            size_t text1 = LE(body, 6, 2);
            // Behind the length, the body has 22 fixed bytes, then a first text, then the user.
            // The fields at 6 and 8 hold the sizes of those two, so a first text of 5 bytes puts
            // the user at 27.
            users.push_back(body.substr(22 + text1, LE(body, 8, 2)));
            at += length;
        }
    };
    const size_t start = LE(file, 8, 4);
    const size_t end = LE(file, 12, 4);
    if (start <= end) {
        run(start, end);
    } else {
        run(start, file.size());
        run(16, end);
    }
    return users;
}

MigrationCase::Input Ring(const std::string &caseName)
{
    return {"before", "/var/log/kestsys.log", "ringlog", caseName};
}

TEST(MigrationCaseInputs, RingLogsReadOldestFirst)
{
    MigrationCase c;
    c.dir = "/.sandbox";
    WriteFile("/.sandbox/flat.txt", "3\t1700000000\t1\talice\n2\t1700000001\t2\tbob\targ\n");
    WriteFile("/.sandbox/wrapped.txt",
              "wrap 2\n"
              "3\t1\t1\talice\n"
              "1\t2\t1\tbob\n"
              "1\t3\t1\tcarol\n");
    const std::string flat = MakeBinaryInput(c, Ring("flat.txt"));
    EXPECT_EQ(LE(flat, 8, 4), 16u);
    EXPECT_EQ(LE(flat, 12, 4), flat.size());
    EXPECT_EQ(RingUsers(flat), (std::vector<std::string>{"alice", "bob"}));
    const std::string wrapped = MakeBinaryInput(c, Ring("wrapped.txt"));
    // A start beyond the end shows that the ring really wrapped and that RingUsers takes its
    // branch of two runs.
    EXPECT_GT(LE(wrapped, 8, 4), LE(wrapped, 12, 4));
    EXPECT_EQ(RingUsers(wrapped), (std::vector<std::string>{"alice", "bob", "carol"}));
}

TEST(MigrationCaseInputs, SqlMakesADatabaseThatReadsBack)
{
    MigrationCase c;
    const std::string bytes = MakeBinaryInput(
        c,
        {"before", "/x.db", "sql",
         "CREATE TABLE share_archive_tb(path TEXT); INSERT INTO share_archive_tb VALUES('/volume1/a');"});
    WriteFile("/.sandbox/read.db", bytes);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open("/.sandbox/read.db", &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select * from share_archive_tb;", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "/volume1/a");
    // No second row: the table holds exactly what the one INSERT put there.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(MigrationCaseInputs, ZoneFilesAreTheSystemsOwn)
{
    MigrationCase c;
    EXPECT_EQ(MakeBinaryInput(c, {"before", "/etc/localtime", "zone", "Europe/Berlin"}),
              ReadFile("/usr/share/zoneinfo/Europe/Berlin"));
}

}  // namespace
}  // namespace kest::test
