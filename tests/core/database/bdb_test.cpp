// The database file: records written and read back, cursors, reserved and
// integer records, the sync time, and what an open refuses or rebuilds.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "support/formats/bdb_dump.h"
#include "support/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using Record = kest::test::BdbRecord;
using Dump = kest::test::BdbDump;

Dump Dump185(const std::string &path)
{
    return kest::test::DumpBdb185(path);
}

// Gives the stored form of a value by running the library's own encoder, whose output is as long
// as its input. Expectations built with it show which value was stored and that it was encoded,
// but they do not pin the encoding itself: a change to the encoder changes both sides alike.
std::string Scrambled(const std::string &plain)
{
    DBT dbt = {const_cast<char *>(plain.data()), plain.size()};
    std::string out(plain.size(), '\0');
    size_t size = out.size();
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), &size), 0);
    return out;
}

// Reads the raw bytes of the file, past the database library, so that tests can look for plain
// text on disk or compare a file before and after a call.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Sizes come from the strings and leave out the terminating NUL. A key that should be stored with
// its NUL has to carry it in the string, as std::string("bob", 4) does.
int Set(QLIBBDB *db, const std::string &key, const std::string &value)
{
    return QLIBCBdbSet(db, key.data(), key.size(), value.data(), value.size());
}

// Fifteen bytes, so this key is stored without a NUL, while the deprecated mark below is written
// with 17 bytes, its NUL included. A lookup with the wrong length would miss the record.
const std::string kSyncKey("#KEST@SYNC@TIME", 15);

// Lays out an integer record lowest byte first, whatever the byte order of the host: 1700000000 is
// 0x6553F100 and becomes the bytes 00 F1 53 65.
std::string Le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Gives each test its own scratch directory and database path. Members are initialised in the
// order they are declared, so scratch_ has to stay above dir_ and path_, which are built from it.
class BdbFile : public testing::Test {
protected:
    // Opens without O_EXCL, so an existing file is opened and not refused. A fatal assertion
    // cannot be used in a function that returns a value, so callers check the pointer themselves
    // before they go on.
    QLIBBDB *Create(int dup)
    {
        QLIBBDB *db = QLIBCBdbOpen(path_.c_str(), O_RDWR | O_CREAT, dup);
        EXPECT_NE(db, nullptr) << std::hex << QLIBCErrGet();
        return db;
    }

    kest::test::ScratchDir scratch_{"kest-bdb-test"};
    const std::string dir_ = scratch_.Path();
    const std::string path_ = scratch_ / ".db.share";
};

}  // namespace

// Finds the shared library that holds the linked dbopen and checks its real file name, since
// another library may offer the same symbol. canonical() resolves the version links first, and
// rfind with position 0 is a test for the prefix.
TEST(Bdb185, DbopenIsTheOneOfThe185Library)
{
    Dl_info info = {};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&dbopen), &info), 0);
    std::string library = fs::canonical(info.dli_fname).filename();
    EXPECT_EQ(library.rfind("libdb1", 0), 0u) << info.dli_fname << " is " << library;
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "__db185_open"), nullptr) << "the newer library is not linked";
}

TEST_F(BdbFile, WritesA185BtreeWithScrambledValuesAndReservedRecords)
{
    std::string source = dir_ + "/smb.conf";
    std::ofstream(source) << "[public]\n";
    // A fixed modification time makes the record of the source file predictable: the stored number
    // has to be 1600000000, not the moment the test ran.
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    QLIBBDB *db = Create(1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->iCursorType, QLIB_BDB_CURSOR_NEXT);
    const std::string key("alice", 6);  // stored with its NUL
    ASSERT_EQ(Set(db, key, "secret value of alice"), 0);
    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, 1700000000), 0);
    ASSERT_EQ(QLIBCBdbFileSyncTimeSet(db, source.c_str()), 0);
    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 1), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    // The dump is taken after the close, when the records have reached the file.
    Dump dump = Dump185(path_);
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(dump.header["type"], "btree");
    EXPECT_EQ(dump.header["db_lorder"], "1234");
    EXPECT_EQ(dump.header["duplicates"], "1");
    // Records come back in byte order of their keys. '#' sorts before letters, D before S, and the
    // plain sync key before the longer key that starts with it and goes on with the path.
    std::vector<Record> expected = {
        {std::string("#KEST@DEPRECATED", 17), Scrambled(Le32(1))},
        {kSyncKey, Scrambled(Le32(1700000000))},
        {"#KEST@SYNC@TIME@" + source + std::string(1, '\0'), Scrambled(Le32(1600000000))},
        {key, Scrambled("secret value of alice")},
    };
    EXPECT_EQ(dump.records, expected);

    std::string raw = Slurp(path_);
    EXPECT_NE(raw.find(key), std::string::npos) << "keys are stored as given";
    EXPECT_EQ(raw.find("secret value"), std::string::npos) << "values are never plain";
}

TEST_F(BdbFile, ValuesReadBackEqual)
{
    std::string allBytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
    for (int c = 0; c < 256; ++c) {
        allBytes += static_cast<char>(c);
    }
    // The long value has 70000 + 256 = 70256 bytes. It is read first, so the later reads of 256
    // bytes and 1 byte go into a buffer that is already larger than they need.
    const std::vector<Record> records = {
        {"long", std::string(70000, 'x') + allBytes},  // spans pages and both counters
        {"every byte", allBytes},
        {"short", "v"},
    };
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    for (const auto &[key, value] : records) {
        ASSERT_EQ(Set(db, key, value), 0) << key;
    }
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    db = QLIBCBdbOpen(path_.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    // One buffer for every read: grown for the long value, kept after.
    void *buffer = nullptr;
    size_t size = 0;
    for (const auto &[key, value] : records) {
        ASSERT_EQ(QLIBCBdbGet(db, key.data(), key.size(), &buffer, &size), 0) << key;
        // size is the length of this value, not the room in the buffer. Bytes beyond it may be
        // left from a longer value, so the comparison has to stop there.
        EXPECT_EQ(size, value.size()) << key;
        EXPECT_EQ(std::string(static_cast<char *>(buffer), size), value) << key;
    }
    EXPECT_EQ(QLIBCBdbGet(db, "absent", 6, &buffer, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(QLIBCBdbGet(db, "short", 5, nullptr, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbGet(db, "short", 5, &buffer, nullptr), -1);
    EXPECT_EQ(QLIBCBdbGet(db, nullptr, 5, &buffer, &size), -1);
    EXPECT_EQ(QLIBCBdbGet(nullptr, "short", 5, &buffer, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The refused reads above leave the buffer with the caller, so it is freed once, after the
    // last of them. Freeing null is allowed as well.
    QLIBCBdbFree(buffer);
    QLIBCBdbFree(nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);

    std::string raw = Slurp(path_);
    // A run of 64 equal bytes would stand out if the long value had been written plain, even if it
    // were split over several pages.
    EXPECT_EQ(raw.find(std::string(64, 'x')), std::string::npos);
}

// The check has three results: -1 when no time can be read, 0 when the stored time matches and 1
// when the given time is newer. A caller that treats it as a boolean would take the failure for a
// yes.
TEST_F(BdbFile, RebuildCheckFollowsTheSyncTime)
{
    QLIBBDB *db = Create(1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 1700000000), -1) << "a new database has no time";
    int stored = 0;
    EXPECT_EQ(QLIBIBdbConfSyncTimeGet(db, &stored), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);

    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, 1700000000), 0);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 1700000000), 0);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 1700000001), 1);
    // A negative time has to survive the trip through four unsigned bytes and come back with its
    // sign.
    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, -5), 0);
    ASSERT_EQ(QLIBIBdbConfSyncTimeGet(db, &stored), 0);
    EXPECT_EQ(stored, -5);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(nullptr, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbConfSyncTimeSet(nullptr, 0), -1);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
}

TEST_F(BdbFile, IntegerRecordsOfTheWrongSizeAreRefused)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), -1);
    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 7), 0);
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), 7);
    // The generic setter can reach a reserved key too. It replaces the four-byte integer with a
    // single byte, and the getter must refuse that rather than build a number from too few bytes.
    ASSERT_EQ(Set(db, std::string("#KEST@DEPRECATED", 17), "\x01"), 0);
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    // Five bytes, one more than an integer takes: too long is refused just as too short is. The
    // rebuild check passes the failure on as -1 with the same code.
    ASSERT_EQ(Set(db, kSyncKey, "12345"), 0);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
}

TEST_F(BdbFile, FileSyncTimeKeysFitIn256Bytes)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    // The prefix and the NUL take 17 bytes: a path may have 239.
    std::string longest = dir_ + "/" + std::string(239 - dir_.size() - 1, 'f');
    ASSERT_EQ(longest.size(), 239u);
    std::ofstream(longest) << "x";
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, longest.c_str()), 0);
    std::string tooLong = longest + "g";
    // This file is created as well, so the refusal can only come from the key, which would need 16
    // + 240 + 1 = 257 bytes, and not from a failed stat.
    std::ofstream(tooLong) << "x";
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, tooLong.c_str()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, (dir_ + "/missing").c_str()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_STAT_FAILED);
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(nullptr, longest.c_str()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    std::vector<Record> records = Dump185(path_).records;
    // One record means that none of the refused calls wrote anything. Its key has the full 256
    // bytes: 16 of prefix, 239 of path and the NUL.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first.size(), 256u);
}

namespace {

// Steps the cursor until it fails; the keys it returned and the final code.
struct Walk {
    std::vector<std::string> keys;
    // Stays 0 when the walk stopped without an error, either because the mode stands still or
    // because the limit of ten steps was reached.
    int endCode = 0;
};

// Sets the mode, then reads until the cursor fails or stands still. The same key buffer serves
// both ways: in key mode it carries the starting key in, and after each step it holds the key that
// was found. Each value must read "value of " plus its key, so a key paired with the wrong record
// is noticed.
Walk WalkCursor(QLIBBDB *db, int type, int skip, const std::string &from = "")
{
    Walk walk;
    EXPECT_EQ(QLIBCBdbCursorSetType(db, type), 0);
    void *key = nullptr;
    size_t keySize = 0;
    void *value = nullptr;
    size_t valueSize = 0;
    if (!from.empty()) {
        // The start key is copied to the heap because the cursor may have to grow the buffer, and
        // the buffer is released at the end like one the library allocated itself.
        key = malloc(from.size());
        memcpy(key, from.data(), from.size());
        keySize = from.size();
    }
    // The limit ends the test with a wrong list of keys if a cursor keeps returning the same
    // record, where an open loop would hang.
    for (int i = 0; i < 10; ++i) {
        if (QLIBCBdbCursorGet(db, skip, &key, &keySize, &value, &valueSize) != 0) {
            walk.endCode = QLIBCErrGet();
            break;
        }
        std::string k(static_cast<char *>(key), keySize);
        EXPECT_EQ(std::string(static_cast<char *>(value), valueSize), "value of " + k);
        walk.keys.push_back(k);
        // The mode is read from the handle after the step, not from the argument, because a step
        // can change it. Starting at the first record with skipping on, the cursor passes the
        // reserved one, turns to NEXT and the walk goes on to the end.
        if (db->iCursorType == QLIB_BDB_CURSOR_FIRST || db->iCursorType == QLIB_BDB_CURSOR_LAST ||
            db->iCursorType == QLIB_BDB_CURSOR_KEY) {
            break;  // these modes stand still
        }
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    return walk;
}

}  // namespace

// The cases share one handle and depend on their order, since each walk starts with the cursor
// where the one before left it. The backward case needs the last-record case just above it: from d
// it finds b and a, then passes the reserved record and reaches the end. A key start finds the
// first key not below the given one, so "c" lands on d, "#" on the reserved record and "e" on
// nothing.
TEST_F(BdbFile, CursorStepsOverReservedRecordsWhenAsked)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    for (const std::string &key :
         {kSyncKey, std::string("a"), std::string("b"), std::string("d")}) {
        ASSERT_EQ(Set(db, key, "value of " + key), 0);
    }
    using Keys = std::vector<std::string>;
    struct Case {
        int type;
        int skip;
        std::string from;
        Keys keys;
        int endCode;
        int typeAfter;
    } cases[] = {
        {QLIB_BDB_CURSOR_FIRST, 1, "", {"a", "b", "d"}, QLIB_ERR_DB_END, QLIB_BDB_CURSOR_NEXT},
        {QLIB_BDB_CURSOR_FIRST, 0, "", {kSyncKey}, 0, QLIB_BDB_CURSOR_FIRST},
        {QLIB_BDB_CURSOR_LAST, 1, "", {"d"}, 0, QLIB_BDB_CURSOR_LAST},
        // Backwards from where the last record left the cursor.
        {QLIB_BDB_CURSOR_PREV, 1, "", {"b", "a"}, QLIB_ERR_DB_END, QLIB_BDB_CURSOR_PREV},
        {QLIB_BDB_CURSOR_KEY, 1, "c", {"d"}, 0, QLIB_BDB_CURSOR_KEY},
        {QLIB_BDB_CURSOR_KEY, 1, "#", {"a", "b", "d"}, QLIB_ERR_DB_END, QLIB_BDB_CURSOR_NEXT},
        {QLIB_BDB_CURSOR_KEY, 0, "#", {kSyncKey}, 0, QLIB_BDB_CURSOR_KEY},
        {QLIB_BDB_CURSOR_KEY, 0, "e", {}, QLIB_ERR_DB_END, QLIB_BDB_CURSOR_KEY},
    };
    for (const Case &c : cases) {
        Walk walk = WalkCursor(db, c.type, c.skip, c.from);
        EXPECT_EQ(walk.keys, c.keys)
            << "mode " << c.type << " skip " << c.skip << " from " << c.from;
        EXPECT_EQ(walk.endCode, c.endCode) << "mode " << c.type << " from " << c.from;
        // The mode turns to NEXT only where a reserved record was skipped at the start. A start
        // that lands on an ordinary record, such as "c" on d, keeps its mode.
        EXPECT_EQ(db->iCursorType, c.typeAfter) << "mode " << c.type << " from " << c.from;
    }
    ASSERT_EQ(QLIBCBdbClose(db), 0);
}

TEST_F(BdbFile, CursorFromAFreshHandleWalksEverything)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(Set(db, kSyncKey, "value of " + kSyncKey), 0);
    ASSERT_EQ(Set(db, "a", "value of a"), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    // The new handle has no position yet, so the first NEXT has to begin at the first record and
    // not fail or leave it out.
    db = QLIBCBdbOpen(path_.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr);

    Walk walk = WalkCursor(db, QLIB_BDB_CURSOR_NEXT, 0);
    EXPECT_EQ(walk.keys, (std::vector<std::string>{kSyncKey, "a"}));
    EXPECT_EQ(walk.endCode, QLIB_ERR_DB_END);

    // The edge of a database that holds only the sync time and one key.
    walk = WalkCursor(db, QLIB_BDB_CURSOR_FIRST, 1);
    EXPECT_EQ(walk.keys, std::vector<std::string>{"a"});
    // Setting the mode does not rewind. The walk before ended behind "a", so NEXT finds nothing
    // more; a rewind would return "a" a second time.
    walk = WalkCursor(db, QLIB_BDB_CURSOR_NEXT, 1);
    EXPECT_TRUE(walk.keys.empty());
    EXPECT_EQ(walk.endCode, QLIB_ERR_DB_END);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
}

TEST_F(BdbFile, CursorArguments)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    // The values just outside the valid range of 1 to 5, and a negative one. A refused mode must
    // leave the current one in place, which the check after the loop confirms.
    for (int type : {0, 6, -1}) {
        EXPECT_EQ(QLIBCBdbCursorSetType(db, type), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(db->iCursorType, QLIB_BDB_CURSOR_NEXT);
    EXPECT_EQ(QLIBCBdbCursorSetType(nullptr, 2), -1);

    void *key = nullptr;
    size_t keySize = 0;
    void *value = nullptr;
    size_t valueSize = 0;
    EXPECT_EQ(QLIBCBdbCursorGet(nullptr, 0, &key, &keySize, &value, &valueSize), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbCursorGet(db, 0, &key, &keySize, &value, &valueSize), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_END) << "an empty database";
    // In this mode the key buffer is input, and it is still null because the failed steps above
    // filled nothing in. That is a wrong argument, not the end of the database.
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_KEY), 0);
    EXPECT_EQ(QLIBCBdbCursorGet(db, 0, &key, &keySize, &value, &valueSize), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << "key mode needs a key";
    ASSERT_EQ(QLIBCBdbClose(db), 0);
}

// The last argument of the copy decides what comes out: 1 gives the plain value, 0 the bytes as
// stored. Both copies go through one buffer, which is freed once at the end.
TEST(BdbDbt, CopiesOutRawOrUnscrambled)
{
    std::string plain = "value";
    std::string scrambled = Scrambled(plain);
    DBT dbt;
    ASSERT_EQ(QLIBCBdbDbtSet(&dbt, scrambled.data(), scrambled.size()), 0);
    EXPECT_EQ(dbt.size, scrambled.size());

    void *buffer = nullptr;
    size_t size = 0;
    ASSERT_EQ(QLIBCBdbDbtCopyOut(&dbt, &buffer, &size, 1), 0);
    EXPECT_EQ(std::string(static_cast<char *>(buffer), size), plain);
    ASSERT_EQ(QLIBCBdbDbtCopyOut(&dbt, &buffer, &size, 0), 0);
    EXPECT_EQ(std::string(static_cast<char *>(buffer), size), scrambled);
    QLIBCBdbFree(buffer);

    EXPECT_EQ(QLIBCBdbDbtSet(nullptr, "x", 1), -1);
    EXPECT_EQ(QLIBCBdbDbtSet(&dbt, nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbDbtCopyOut(&dbt, nullptr, &size, 0), -1);
    EXPECT_EQ(QLIBCBdbDbtCopyOut(nullptr, &buffer, &size, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// Runs the same writes on a database that allows duplicate keys and on one that does not. The
// reserved sync record is replaced in both, while "bob" keeps both values in the first and only
// the second in the other.
TEST_F(BdbFile, ReservedRecordsStaySingleWhereKeysRepeat)
{
    for (int dup : {1, 0}) {
        QLIBBDB *db = Create(dup);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(Set(db, kSyncKey, Le32(1)), 0);
        ASSERT_EQ(Set(db, std::string("bob", 4), "first"), 0);
        ASSERT_EQ(Set(db, kSyncKey, Le32(2)), 0);
        ASSERT_EQ(Set(db, std::string("bob", 4), "second"), 0);
        ASSERT_EQ(QLIBCBdbClose(db), 0);

        std::vector<Record> expected = {{kSyncKey, Scrambled(Le32(2))}};
        if (dup) {
            expected.emplace_back(std::string("bob", 4), Scrambled("first"));
        }
        expected.emplace_back(std::string("bob", 4), Scrambled("second"));
        std::vector<Record> records = Dump185(path_).records;
        // Both lists are sorted, so the test does not depend on the order in which a dump returns
        // two records with the same key.
        std::sort(records.begin(), records.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(records, expected) << "duplicates " << dup;
        // Create opens a file that is already there, so without the removal the second pass would
        // go on with the records and the duplicate setting of the first.
        fs::remove(path_);
    }
}

TEST_F(BdbFile, DeleteTakesEveryRecordOfTheKey)
{
    QLIBBDB *db = Create(1);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(Set(db, "k", "1"), 0);
    ASSERT_EQ(Set(db, "k", "2"), 0);
    ASSERT_EQ(Set(db, "l", "3"), 0);
    // One call removes both records of "k". The second call finds none and says so, and "l" is
    // still there in the dump, so the deletion stops at the end of its key.
    EXPECT_EQ(QLIBCBdbDelete(db, "k", 1), 0);
    EXPECT_EQ(QLIBCBdbDelete(db, "k", 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(QLIBCBdbDelete(db, nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_EQ(Dump185(path_).records, (std::vector<Record>{{"l", Scrambled("3")}}));
}

// Spoils one argument at a time, so each refusal has a single cause. Empty keys and empty values
// are refused like null ones, and the dump at the end shows that no call left a record.
TEST_F(BdbFile, SetWantsEveryArgument)
{
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    struct Case {
        QLIBBDB *db;
        const char *key;
        size_t keySize;
        const char *value;
        size_t valueSize;
    } cases[] = {
        {nullptr, "k", 1, "v", 1}, {db, nullptr, 1, "v", 1}, {db, "k", 0, "v", 1},
        {db, "k", 1, nullptr, 1},  {db, "k", 1, "v", 0},
    };
    for (const Case &c : cases) {
        // Clears the code left by the case before. Otherwise a refusal that forgot to set one
        // would still pass.
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCBdbSet(c.db, c.key, c.keySize, c.value, c.valueSize), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_TRUE(Dump185(path_).records.empty());
    EXPECT_EQ(QLIBCBdbClose(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// Refusing a file of the wrong format also deletes it, so the caller can create the database again
// under the same name without cleaning up first.
TEST_F(BdbFile, ATextFileIsRemovedForRebuilding)
{
    std::ofstream(path_) << "share=/volume1/public\n";
    EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_FORMAT);
    EXPECT_FALSE(fs::exists(path_));

    // The rebuild that follows starts from an empty database.
    QLIBBDB *db = Create(0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

// Deletion is bound to the flags. Unsupported ones are refused with the file left as it was, and
// O_NONBLOCK is accepted and reaches the format check but still keeps the file. Plain read-only,
// read-write and creating opens remove it.
TEST_F(BdbFile, OnlyAPlainOpenRemovesAFile)
{
    const std::string text = "not a database\n";
    struct Case {
        int flags;
        int code;
    } cases[] = {
        {O_WRONLY, QLIB_ERR_BAD_PARAMETER},           {O_RDWR | O_APPEND, QLIB_ERR_BAD_PARAMETER},
        {O_RDWR | O_CLOEXEC, QLIB_ERR_BAD_PARAMETER}, {O_ACCMODE, QLIB_ERR_BAD_PARAMETER},
        {O_RDWR | O_NONBLOCK, QLIB_ERR_DB_FORMAT},  // valid, but not plain
    };
    for (const Case &c : cases) {
        // Written anew for each case, so that a file removed or changed in one pass cannot affect
        // the next.
        std::ofstream(path_) << text;
        EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), c.flags, 0), nullptr) << std::hex << c.flags;
        EXPECT_EQ(QLIBCErrGet(), c.code) << std::hex << c.flags;
        EXPECT_EQ(Slurp(path_), text) << std::hex << c.flags;
    }
    for (int flags : {O_RDONLY, O_RDWR | O_CREAT}) {
        std::ofstream(path_) << text;
        EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), flags, 0), nullptr);
        EXPECT_FALSE(fs::exists(path_)) << std::hex << flags;
    }
}

TEST_F(BdbFile, NeverFollowsALink)
{
    // A good database behind a link is neither opened nor removed.
    std::string target = dir_ + "/real.db";
    QLIBBDB *db = QLIBCBdbOpen(target.c_str(), O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(Set(db, "k", "v"), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    fs::create_symlink(target, path_);
    EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    // The link itself also has to survive: the removal meant for files of the wrong format must
    // not apply to it.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Dump185(target).records.size(), 1u);

    // Nor does a dangling link make a file where it points.
    std::string elsewhere = dir_ + "/elsewhere";
    std::string link = dir_ + "/.db.user";
    fs::create_symlink(elsewhere, link);
    // O_CREAT through a dangling link would normally create the file it names, so the open has to
    // refuse the link itself before anything is made.
    EXPECT_EQ(QLIBCBdbOpen(link.c_str(), O_RDWR | O_CREAT, 0), nullptr);
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(BdbFile, SomethingElseThanAFileIsLeftAlone)
{
    fs::create_directory(path_);
    // A directory can be opened for reading, so this refusal comes from the check of what was
    // opened. With O_RDWR the system call itself fails, which explains the different code below.
    EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), O_RDONLY, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_FORMAT);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);  // EISDIR

    // No writer: a plain open would wait for one forever.
    std::string fifo = dir_ + "/.db.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(QLIBCBdbOpen(fifo.c_str(), O_RDONLY, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_FORMAT);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(BdbFile, OpenErrors)
{
    EXPECT_EQ(QLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(QLIBCBdbOpen(nullptr, O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbOpen("", O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // With O_CREAT the file may be missing but its directory may not. The code is the same as for
    // a missing file opened without O_CREAT.
    EXPECT_EQ(QLIBCBdbOpen((dir_ + "/missing/.db").c_str(), O_RDWR | O_CREAT, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
}

// The appliance's daemons write the databases as root; anyone may read them,
// no one else may change them.
TEST_F(BdbFile, RootMakesTheFileReadableForAll)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // This mask would strip all rights of group and others from a new file, so the 0644 expected
    // below must have been set explicitly. The old mask is restored before the assertion, because
    // a failure there leaves the function and would carry the mask into later tests.
    mode_t old = umask(077);
    QLIBBDB *db = Create(0);
    umask(old);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    // Even a read-only open by root brings the mode from 0666 back to 0644.
    db = QLIBCBdbOpen(path_.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "an older file open to all writers stays so";

    // Reading leaves the status time alone: readers that keep what they
    // read go by it.
    struct timespec past[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), past, 0), 0);  // sets the status time to now
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    const struct timespec before = st.st_ctim;
    struct timespec now = {};
    // File times advance in ticks of the coarse clock. The loop waits until that clock has left
    // the tick of the recorded status time; a change made within the same tick would get an equal
    // time and go unnoticed.
    do {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == before.tv_sec && now.tv_nsec == before.tv_nsec);
    db = QLIBCBdbOpen(path_.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // The mode is already 0644 by now, so the open has nothing to correct. Setting it again
    // regardless would move the status time although the mode stays the same.
    EXPECT_EQ(st.st_ctim.tv_sec, before.tv_sec);
    EXPECT_EQ(st.st_ctim.tv_nsec, before.tv_nsec);
}
