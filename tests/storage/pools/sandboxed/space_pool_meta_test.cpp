// The key/value store inside a pool: records on the reserved logical volume
// of the LVM state, its header, its free slots and the version check.

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_szhash.h"
#include "support/appliance/appliance.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

using kest::test::StorageFixture;

namespace {

// Puts hand-built store images on the reserved volume, runs the pool functions on them and checks
// both what they return and the bytes they leave. Store, WriteStore and ReadStore go to the device
// directly, so the stored layout is checked independently of the code under test. In the PoolMeta
// tests each operation got from Open runs between its own open and close, and its effect is then
// read back through a new descriptor. The PoolMetaHeader tests need no pool: they run the header
// and integer readers on plain files.
constexpr const char *kPool = "/dev/vg2";
constexpr const char *kStore = "/dev/vg2/kest_vg_reserved_area";
constexpr size_t kField = KEST_POOL_META_FIELD_SIZE;

// Shifting puts the high byte first whatever the host's byte order. The braces build the string
// from four characters, so zero bytes count: U32(2) is 0, 0, 0, 2 and always four bytes long.
std::string U32(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Fills up to the width with NUL bytes. A text longer than the width would be cut, leaving no NUL
// at its end.
std::string Padded(const std::string &text, size_t width)
{
    std::string field = text;
    field.resize(width, '\0');
    return field;
}

// One key and value pair as it lies on the store. A slot whose key is "@deleted" is free, whatever
// its value still holds.
struct Slot {
    std::string key;
    std::string value;
};

// The image is a 64-byte magic, the version at byte 64, the count at byte 68, then two fields of
// kField bytes for each slot. The count is passed in and not taken from the slots, because it
// covers live records only and because a test may want one that does not fit.
std::string Store(uint32_t version, uint32_t count, const std::vector<Slot> &slots,
                  const std::string &magic = KEST_POOL_META_MAGIC)
{
    std::string bytes = Padded(magic, 64) + U32(version) + U32(count);
    for (const Slot &slot : slots) {
        bytes += Padded(slot.key, kField) + Padded(slot.value, kField);
    }
    return bytes;
}

// Overwrites the start of the volume only; bytes past the image keep what they held. A failed
// ASSERT leaves just this function, and the calling test goes on.
void WriteStore(const std::string &bytes)
{
    int fd = open(kStore, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Uses EXPECT because the ASSERT macros need a function that returns void.
std::string ReadStore(size_t length)
{
    std::string bytes(length, '\0');
    int fd = open(kStore, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pread(fd, bytes.data(), length, 0), static_cast<ssize_t>(length));
    close(fd);
    return bytes;
}

// The key of slot i and its value's first bytes, as they lie on the store.
Slot SlotAt(const std::string &bytes, size_t i)
{
    // A slot takes two fields, so slot 2 has its key four fields past the header and its value
    // five.
    size_t at = KEST_POOL_META_HEADER_SIZE + 2 * kField * i;
    // Going through c_str() ends each text at its first NUL and so drops the padding. Anything
    // left behind that NUL is not seen here; tests that care compare the raw bytes.
    return {bytes.substr(at, kField).c_str(), bytes.substr(at + kField, kField).c_str()};
}

// Holds the pool for one test. Tests that need a valid header write one with WriteStore before
// they open the store.
class PoolMeta : public ::testing::Test {
protected:
    // The pool's group with its reserved volume, which starts zero-filled.
    void SetUp() override
    {
        fixture_.AddGroup({"vg2",
                           "vg2-uuid",
                           kest::test::kGiB,
                           0,
                           4194304,
                           true,
                           {},
                           {{KEST_POOL_META_LV_NAME, "reserved-uuid", 1024 * 1024}}});
    }

    // Walks all slots of the table and not a list of wanted keys, so a record that should not be
    // there shows up as well. The texts are copied into the map before the table is freed.
    std::map<std::string, std::string> Enumerate(int expected = 0)
    {
        PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
        std::map<std::string, std::string> records;
        EXPECT_EQ(KESTSpacePoolMetaEnum(kPool, &hash), expected);
        for (int i = 0; i < QLIBCSzHashSlotCount(hash); ++i) {
            // Table slots that hold no entry give a null key.
            if (QLIBCSzHashSlotKey(hash, i) != nullptr) {
                records[QLIBCSzHashSlotKey(hash, i)] = QLIBCSzHashSlotValue(hash, i);
            }
        }
        QLIBCSzHashFree(hash);
        return records;
    }

    // Opens the store for one operation.
    KEST_POOL_META_OPS Open(KEST_POOL_META *meta, int flags = O_RDWR)
    {
        KEST_POOL_META_OPS ops = {};
        EXPECT_EQ(KESTSpacePoolMetaOpen(kPool, flags, meta, &ops), 0);
        // A successful open leaves the offset at the first slot, just past the 64 + 4 + 4 header
        // bytes.
        EXPECT_EQ(lseek(meta->fd, 0, SEEK_CUR), KEST_POOL_META_HEADER_SIZE);
        return ops;
    }

    // gtest builds a new PoolMeta object for each test, so this is made anew each time too.
    StorageFixture fixture_;
};

// Two live records with a free slot between them, stored with a count of 2. The value "stale"
// belongs to no record and must not be found.
const std::vector<Slot> kAFreeB = {
    {"volume_1", "first volume"}, {"@deleted", "stale"}, {"iscsi_2", "/iscsi/lun2"}};

TEST_F(PoolMeta, LiveRecordsAreFoundPastAFreeSlot)
{
    WriteStore(Store(1, 2, kAFreeB));
    // A walk that stopped after two slots because the count is 2 would miss iscsi_2, which lies in
    // the third. Free slots must be passed over without being counted.
    EXPECT_EQ(Enumerate(), (std::map<std::string, std::string>{{"volume_1", "first volume"},
                                                               {"iscsi_2", "/iscsi/lun2"}}));
    struct Case {
        // Either the key or the value is given, and the other one of the matching record comes
        // back. With both null nothing matches, which is still no error.
        KEST_POOL_META_QUERY query;
        std::string expected;
    } cases[] = {
        {{"iscsi_2", nullptr}, "/iscsi/lun2"}, {{nullptr, "first volume"}, "volume_1"},
        {{"volume_9", nullptr}, "untouched"},  // absent: the buffer stays
        {{"@deleted", nullptr}, "untouched"},  // a free slot is no record
        {{nullptr, "stale"}, "untouched"},     {{nullptr, nullptr}, "untouched"},
    };
    for (const Case &c : cases) {
        // Filled again for each case, so that a buffer left alone can be told from one that was
        // written.
        char out[32] = "untouched";
        // The result is 0 for a miss as well. A caller learns that nothing was found only from a
        // buffer it has preset.
        EXPECT_EQ(KESTSpacePoolMetaGet(kPool, &c.query, out, sizeof out), 0);
        EXPECT_EQ(out, c.expected)
            << (c.query.szKey ? c.query.szKey : "") << (c.query.szValue ? c.query.szValue : "");
    }
    // The out size bounds what is written.
    char small[5] = {};
    KEST_POOL_META_QUERY query = {"iscsi_2", nullptr};
    EXPECT_EQ(KESTSpacePoolMetaGet(kPool, &query, small, sizeof small), 0);
    // Five bytes hold four characters and the closing NUL. The cut value is still reported as
    // success.
    EXPECT_STREQ(small, "/isc");
}

TEST_F(PoolMeta, DeleteFreesTheSlotAndAddFillsTheFirstFreeOne)
{
    WriteStore(Store(1, 2, kAFreeB));
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = Open(&meta);
    // The result is the number of records freed: 1 here, and 0 further down for a key that is
    // absent.
    EXPECT_EQ(ops.Delete(&meta, "volume_1"), 1);
    KESTSpacePoolMetaClose(&meta);
    // Six fields are the three slots of kAFreeB.
    std::string bytes = ReadStore(KEST_POOL_META_HEADER_SIZE + 6 * kField);
    EXPECT_EQ(bytes.substr(0, 64), Padded(KEST_POOL_META_MAGIC, 64));
    // Version 1 and then the count, down from 2 to 1. The length 8 must be given because the
    // literal starts with a NUL and would otherwise read as empty.
    EXPECT_EQ(bytes.substr(64, 8), std::string("\0\0\0\1\0\0\0\1", 8));
    EXPECT_EQ(SlotAt(bytes, 0).key, "@deleted");
    EXPECT_EQ(SlotAt(bytes, 0).value, "first volume");  // only the key is freed
    EXPECT_EQ(SlotAt(bytes, 2).key, "iscsi_2");

    ops = Open(&meta);
    EXPECT_EQ(ops.Add(&meta, "volume_3", "third"), 0);
    KESTSpacePoolMetaClose(&meta);
    bytes = ReadStore(KEST_POOL_META_HEADER_SIZE + 6 * kField);
    EXPECT_EQ(bytes.substr(64, 8), std::string("\0\0\0\1\0\0\0\2", 8));
    // Slots 0 and 1 were both free at this point. The new record takes slot 0, slot 1 stays free
    // and the count is back at 2.
    EXPECT_EQ(SlotAt(bytes, 0).key, "volume_3");
    EXPECT_EQ(SlotAt(bytes, 0).value, "third");
    EXPECT_EQ(SlotAt(bytes, 1).key, "@deleted");
    EXPECT_EQ(Enumerate(), (std::map<std::string, std::string>{{"volume_3", "third"},
                                                               {"iscsi_2", "/iscsi/lun2"}}));

    ops = Open(&meta);
    EXPECT_EQ(ops.Delete(&meta, "volume_9"), 0);  // absent: nothing changes
    KESTSpacePoolMetaClose(&meta);
    // The comparison takes in the header, so the count must not drop for a key that was not there.
    EXPECT_EQ(ReadStore(KEST_POOL_META_HEADER_SIZE + 6 * kField), bytes);
}

TEST_F(PoolMeta, AddAppendsAfterTheLastLiveRecordWithoutAFreeSlot)
{
    WriteStore(Store(1, 0, {}));
    for (const Slot &slot : {Slot{"volume_1", "one"}, Slot{"volume_2", "two"}}) {
        KEST_POOL_META meta = {};
        // The store is opened again for each record, so the second Add has to find its place from
        // what the first one stored.
        KEST_POOL_META_OPS ops = Open(&meta);
        EXPECT_EQ(ops.Add(&meta, slot.key.c_str(), slot.value.c_str()), 0);
        KESTSpacePoolMetaClose(&meta);
    }
    std::string bytes = ReadStore(KEST_POOL_META_HEADER_SIZE + 4 * kField);
    EXPECT_EQ(bytes.substr(64, 8), std::string("\0\0\0\1\0\0\0\2", 8));
    EXPECT_EQ(SlotAt(bytes, 0).key, "volume_1");
    EXPECT_EQ(SlotAt(bytes, 1).key, "volume_2");
    EXPECT_EQ(SlotAt(bytes, 1).value, "two");
}

TEST_F(PoolMeta, AnExistingKeyIsNotAddedEvenWithAFreeSlotBeforeIt)
{
    const std::string before = Store(1, 2, kAFreeB);
    WriteStore(before);
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = Open(&meta);
    QLIBCErrSetCode(0);
    // Slot 1 is free but the key lives in slot 2. Add has to look at the live records behind a
    // free slot before it fills that slot, or the store would hold iscsi_2 twice.
    EXPECT_EQ(ops.Add(&meta, "iscsi_2", "/iscsi/other"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_POOL_META_CONFLICT);
    KESTSpacePoolMetaClose(&meta);
    // The refused Add leaves the count, the free slot and the old value as they were.
    EXPECT_EQ(ReadStore(before.size()), before);
}

TEST_F(PoolMeta, ReplaceValueRewritesOnlyThatValue)
{
    WriteStore(Store(1, 2, kAFreeB));
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = Open(&meta);
    // Gives 1 when a value was rewritten and 0 when the key is absent; neither is an error.
    EXPECT_EQ(ops.ReplaceValue(&meta, "iscsi_2", "/iscsi/moved"), 1);
    KESTSpacePoolMetaClose(&meta);
    ops = Open(&meta);
    EXPECT_EQ(ops.ReplaceValue(&meta, "volume_9", "nothing"), 0);
    KESTSpacePoolMetaClose(&meta);
    EXPECT_EQ(Enumerate(), (std::map<std::string, std::string>{{"volume_1", "first volume"},
                                                               {"iscsi_2", "/iscsi/moved"}}));
    // The record stays in slot 2: the value is changed in place, not by a delete and an add, which
    // would have moved it to the free slot 1.
    EXPECT_EQ(SlotAt(ReadStore(KEST_POOL_META_HEADER_SIZE + 6 * kField), 2).value, "/iscsi/moved");
}

TEST_F(PoolMeta, ABadHeaderFailsTheOpeningAndTouchesNothing)
{
    struct Case {
        const char *name;
        std::string bytes;
        // Pattern for the expected log line, where %d stands for the source line number.
        const char *log;
    } cases[] = {
        {"version 2", Store(2, 0, {}),
         "space_pool_meta_open.cpp:%d failed to init pool meta operators, version: 2"},
        {"other magic", Store(1, 0, {}, "KESTRAVA_SUPER_BLOCK"),
         "space_pool_meta_open.cpp:%d bad magic number: KESTRAVA_SUPER_BLOCK"},
    };
    for (const Case &c : cases) {
        WriteStore(c.bytes);
        KEST_POOL_META meta = {};
        KEST_POOL_META_OPS ops = {};
        EXPECT_EQ(KESTSpacePoolMetaOpen(kPool, O_RDWR, &meta, &ops), -1) << c.name;
        // The struct starts with fd 0, so the -1 is set by the failing call. With 0 left in place,
        // a later close would hit standard input.
        EXPECT_EQ(meta.fd, -1) << c.name;
        EXPECT_EQ(ops.Add, nullptr) << c.name;
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log)) << c.name;
        EXPECT_EQ(ReadStore(c.bytes.size()), c.bytes) << c.name;
    }
    // The store still holds the last case's foreign magic here. Lookup and enumeration have to
    // pass the failed opening on, and the caller's buffer is not written.
    char out[8] = "kept";
    KEST_POOL_META_QUERY query = {"volume_1", nullptr};
    EXPECT_EQ(KESTSpacePoolMetaGet(kPool, &query, out, sizeof out), -1);
    EXPECT_STREQ(out, "kept");
    EXPECT_TRUE(Enumerate(-1).empty());
}

TEST_F(PoolMeta, AMissingStoreFailsTheOpening)
{
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = {};
    // No group vg7 was added, so there is no such device to open.
    EXPECT_EQ(KESTSpacePoolMetaOpen("/dev/vg7", O_RDONLY, &meta, &ops), -1);
    EXPECT_EQ(meta.fd, -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_pool_meta_open.cpp:%d Failed to open path: /dev/vg7/kest_vg_reserved_area, errno=No such file or directory"));
    EXPECT_EQ(KESTSpacePoolMetaOpen(nullptr, O_RDONLY, &meta, &ops), -1);
}

TEST_F(PoolMeta, ARecordCutShortFailsTheWalk)
{
    // Count 3 but the volume ends inside the second record's value.
    fixture_.AddGroup(
        {"vg3",
         "vg3-uuid",
         kest::test::kGiB,
         0,
         4194304,
         true,
         {},
         {{KEST_POOL_META_LV_NAME, "short-uuid", KEST_POOL_META_HEADER_SIZE + 3 * kField}}});
    // Three of the four fields are kept: the first record and the key volume_2. Reading the first
    // record works, and the read of the second value finds the volume at its end.
    std::string bytes = Store(1, 3, {{"volume_1", "one"}, {"volume_2", "two"}})
                            .substr(0, KEST_POOL_META_HEADER_SIZE + 3 * kField);
    // WriteStore is bound to the volume of vg2, so this one is written by hand.
    int fd = open("/dev/vg3/kest_vg_reserved_area", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    EXPECT_EQ(KESTSpacePoolMetaEnum("/dev/vg3", &hash), -1);
    // The table stays with the caller when the walk fails, and has to be freed as after a success.
    QLIBCSzHashFree(hash);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "space_pool_meta_open.cpp:%d failed to read meta from "
                                       "/dev/vg3/kest_vg_reserved_area "));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_pool_meta_enum.cpp:%d Failed to enum meta from /dev/vg3"));
}

}  // namespace

// The header on its own, on a plain file: its bytes, and a store too short.
TEST(PoolMetaHeader, WrittenBigEndianAndReadBack)
{
    const char *path = "/tmp/header";
    KEST_POOL_META meta = {};
    // The descriptor is put into the struct by hand, as the store's open function would look for a
    // volume under a pool path.
    meta.fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(meta.fd, 0);
    snprintf(meta.header.szMagic, sizeof meta.header.szMagic, "%s", KEST_POOL_META_MAGIC);
    meta.header.version = 1;
    meta.header.count = 3;
    EXPECT_EQ(KESTSpacePoolMetaHeaderSet(&meta), 0);
    EXPECT_EQ(kest::test::ReadFile(path),
              Padded(KEST_POOL_META_MAGIC, 64) + std::string("\0\0\0\1\0\0\0\3", 8));

    KEST_POOL_META_HEADER header = {};
    // The header is read from the current offset, so it must be set back to the start first.
    ASSERT_EQ(lseek(meta.fd, 0, SEEK_SET), 0);
    EXPECT_EQ(KESTSpacePoolMetaHeaderRead(meta.fd, &header), 0);
    EXPECT_STREQ(header.szMagic, KEST_POOL_META_MAGIC);
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.count, 3u);
    EXPECT_EQ(KESTSpacePoolMetaClose(&meta), 0);
    EXPECT_EQ(meta.fd, -1);
    // The first close set fd to -1, which makes a second one an error. A null struct, in contrast,
    // is accepted with 0.
    EXPECT_EQ(KESTSpacePoolMetaClose(&meta), -1);  // nothing left to close
    EXPECT_EQ(KESTSpacePoolMetaClose(nullptr), 0);
}

TEST(PoolMetaHeader, AShortStoreFailsAtItsFirstShortField)
{
    const std::string full = Padded(KEST_POOL_META_MAGIC, 64) + U32(1) + U32(2);
    struct Case {
        // How much of the 72 header bytes is kept. With 40 the magic is cut, 66 leaves two of the
        // version's four bytes, and 71 leaves three of the count's four.
        size_t length;
        const char *log;
    } cases[] = {
        {40, "space_pool_meta_header_read.cpp:%d failed to read magic"},
        {66, "space_pool_meta_header_read.cpp:%d failed to read version"},
        {71, "space_pool_meta_header_read.cpp:%d failed to read counts"},
    };
    for (const Case &c : cases) {
        kest::test::WriteFile("/tmp/header", full.substr(0, c.length));
        int fd = open("/tmp/header", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        KEST_POOL_META_HEADER header = {};
        EXPECT_EQ(KESTSpacePoolMetaHeaderRead(fd, &header), -1) << c.length;
        close(fd);
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log)) << c.length;
    }
    // This comes from the 66-byte case. A short read is no system error, so errno still reads as
    // Success.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_block_int_read.cpp:%d Failed to kest-block int: ret = 2(total should be 4), errno=Success"));
}

TEST(PoolMetaHeader, IntReadTakesOneToFourBytes)
{
    kest::test::WriteFile("/tmp/number", std::string("\x12\x34\x56\x78", 4));
    int fd = open("/tmp/number", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint32_t value = 7;
    EXPECT_EQ(KESTSpaceBlockIntRead(fd, &value, 4), 0);
    EXPECT_EQ(value, 0x12345678u);
    // From byte 2 on, two bytes are left. They make the number 0x5678 by themselves and are not
    // shifted as if they began a four-byte one.
    ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(KESTSpaceBlockIntRead(fd, &value, 2), 0);
    EXPECT_EQ(value, 0x5678u);
    value = 7;
    // The offset is at the end of the file, so no byte is read. The output is set to 0 even though
    // the call fails, and the earlier 7 is lost.
    EXPECT_EQ(KESTSpaceBlockIntRead(fd, &value, 4), -1);  // at the end
    EXPECT_EQ(value, 0u);
    for (int length : {0, 5}) {
        EXPECT_EQ(KESTSpaceBlockIntRead(fd, &value, length), -1) << length;
    }
    EXPECT_EQ(KESTSpaceBlockIntRead(-1, &value, 4), -1);
    close(fd);
    QLIBCErrSetCode(0);
    KEST_POOL_META_HEADER header = {};
    EXPECT_EQ(KESTSpacePoolMetaHeaderRead(-1, &header), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

namespace {

// What a pool's logical volume serves, by its name.
TEST_F(PoolMeta, LogicalVolumeNamesGiveTheirSpace)
{
    WriteStore(Store(1, 1, {{"iscsi_3", "iSCSI_lun3"}}));
    // Its type and its reference do not go together on purpose: an iSCSI type with a volume path
    // shows that both results for "lv" come from the block and not from the name.
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    block->spaceType = SPACE_TYPE_ISCSI;
    snprintf(block->szReference, sizeof block->szReference, "/volume7");
    struct Case {
        const char *name;
        bool withBlock;
        // The reserved volume gives 0 with type and out unset, so a 0 alone does not mean that a
        // space was found.
        int rc;
        int type;
        const char *out;
    } cases[] = {
        {"volume_12", false, 0, SPACE_TYPE_VOLUME, "/volume12"},
        {"iscsi_3", false, 0, SPACE_TYPE_ISCSI, "iSCSI_lun3"},
        {"iscsi_4", false, 0, SPACE_TYPE_ISCSI, "before"},  // no key: out stays
        {"lv", true, 0, SPACE_TYPE_ISCSI, "/volume7"},
        {"lv", false, -1, -5, "before"},
        {KEST_POOL_META_LV_NAME, false, 0, -5, "before"},  // the store itself
        {"swap", false, -1, -5, "before"},
    };
    for (const Case &c : cases) {
        LVM_LV_INFO lv = {};
        snprintf(lv.szName, sizeof lv.szName, "%s", c.name);
        KEST_POOL_LV_REQUEST request = {c.withBlock ? block : nullptr, &lv, kPool};
        char out[32] = "before";
        // A preset that no case expects from a successful parse, so a type that was not written
        // can be seen.
        int type = -5;
        EXPECT_EQ(KESTSpacePoolLvNameParse(&request, out, sizeof out, &type), c.rc) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_STREQ(out, c.out) << c.name;
    }
    KESTSpaceBlockFree(block);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "space_pool_lv_name_parse.cpp:%d Unknown lv name 'swap'"));

    // A LUN whose pool has no store.
    LVM_LV_INFO lun = {};
    snprintf(lun.szName, sizeof lun.szName, "iscsi_1");
    // Here the store itself cannot be opened, which is an error. A key missing from a store that
    // opens, like iscsi_4 above, gives 0.
    KEST_POOL_LV_REQUEST request = {nullptr, &lun, "/dev/vg9"};
    char out[32] = "";
    int type = 0;
    EXPECT_EQ(KESTSpacePoolLvNameParse(&request, out, sizeof out, &type), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_pool_lv_name_parse.cpp:%d failed to get pool meta from '/dev/vg9', key: 'iscsi_1'"));
}

TEST_F(PoolMeta, DeletingAKeyOfAPoolFreesOnlyItsSlot)
{
    const size_t length = KEST_POOL_META_HEADER_SIZE + 6 * kField;
    WriteStore(Store(1, 2, kAFreeB));
    const std::string before = ReadStore(length);
    // This call opens and closes the store itself. It gives 0 whether or not the key was there,
    // unlike the Delete operation, which gives the number freed.
    ASSERT_EQ(KESTSpacePoolMetaDelete(kPool, "iscsi_2"), 0);
    std::string after = ReadStore(length);
    EXPECT_EQ(SlotAt(after, 2).key, "@deleted");
    EXPECT_EQ(SlotAt(after, 2).value, "/iscsi/lun2");
    EXPECT_EQ(after.substr(64, 8), std::string("\0\0\0\1\0\0\0\1", 8));
    // Everything but the count and the freed key is as it was.
    std::string expected = before;
    expected.replace(64, 8, std::string("\0\0\0\1\0\0\0\1", 8));
    // Slot 2 has its key four fields past the header. The whole field is replaced, so the bytes
    // behind the "@deleted" mark must be zero too.
    expected.replace(KEST_POOL_META_HEADER_SIZE + 4 * kField, kField, Padded("@deleted", kField));
    EXPECT_EQ(after, expected);

    // An absent key changes nothing.
    ASSERT_EQ(KESTSpacePoolMetaDelete(kPool, "volume_9"), 0);
    EXPECT_EQ(ReadStore(length), expected);

    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpacePoolMetaDelete(nullptr, "volume_1"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSpacePoolMetaDelete(kPool, nullptr), -1);
}

TEST_F(PoolMeta, DeletingFromAStoreThatDoesNotOpenTouchesNothing)
{
    // Version 2 has no operators, so the opening fails although the magic and the records are
    // fine.
    const std::string bad = Store(2, 2, kAFreeB);
    WriteStore(bad);
    EXPECT_EQ(KESTSpacePoolMetaDelete(kPool, "volume_1"), -1);
    EXPECT_EQ(ReadStore(bad.size()), bad);
    bool logged = false;
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        // Once a line has matched, the result stays true for the remaining lines.
        logged =
            logged || kest::test::PartMatch(text,
                                            "^space_pool_meta_delete\\.cpp:[0-9]+ Failed to read "
                                            "meta operator: /dev/vg2, errno=");
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(KESTSpacePoolMetaDelete("/dev/vg7", "volume_1"), -1);
}

}  // namespace
