// The list database: its stored form, unpacking, corrupt values, arguments and
// upper-cased names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/harness/scratch_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the texts out, so lists are compared by content and order, whatever their block sizes or
// offsets.
std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.emplace_back(QLIBCSzListItem(list, i));
    }
    return items;
}

// Sets the sort mode before the first push, so it is in force for each text added. Push takes the
// pointer's address because growth can move the list to another block; the pointer returned is the
// one left after the last push. The caller releases it with QLIBCSzListFree.
PQLIBSZLIST MakeList(const std::vector<std::string> &items, int sortMode = QLIB_SZLIST_UNSORTED)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(0);
    EXPECT_NE(list, nullptr);
    QLIBCSzListSetSortMode(list, sortMode);
    for (const std::string &item : items) {
        EXPECT_GE(QLIBCSzListPush(&list, item.c_str()), 0);
    }
    return list;
}

// Packs at the exact block size, then copies the bytes so the malloc'd buffer can be freed here.
// The list stays with its owner.
Bytes Pack(const QLIBSZLIST *list)
{
    void *packed = QLIBIListDBPack(list, list->cbAlloc);
    EXPECT_NE(packed, nullptr);
    Bytes bytes(static_cast<unsigned char *>(packed),
                static_cast<unsigned char *>(packed) + list->cbAlloc);
    free(packed);
    return bytes;
}

// Assembles the number byte by byte, so the host's byte order does not matter: 00 02 00 00 reads
// as 512. The top byte is cast first because it would otherwise promote to int, where a shift by
// 24 can reach the sign bit.
uint32_t Le32At(const Bytes &bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The counterpart of Le32At: 513 is written as 01 02 00 00.
void PutLe32At(Bytes &bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

}  // namespace

TEST(ListDb, StoredFormIsLittleEndianOffsets)
{
    // The block holds a 24-byte header, a 4-byte offset per item, and the texts, filled from the
    // end downwards. "a" and its NUL take 510 and 511, then "bc" takes 507 to 509. The shared
    // empty text is that same NUL at 511.
    PQLIBSZLIST list = MakeList({"a", "bc"});
    Bytes packed = Pack(list);
    QLIBCSzListFree(list);
    ASSERT_EQ(packed.size(), 512u);
    EXPECT_EQ(Le32At(packed, 0), 512u);               // block size
    EXPECT_EQ(Le32At(packed, 4), 2u);                 // items
    // That is 475, the gap between the end of the offsets at 32 and the lowest text at 507.
    EXPECT_EQ(Le32At(packed, 8), 512u - 24 - 8 - 5);  // free bytes
    EXPECT_EQ(Le32At(packed, 12), 0u);                // unsorted
    EXPECT_EQ(Le32At(packed, 16), 507u);              // lowest text
    EXPECT_EQ(Le32At(packed, 20), 511u);              // the shared empty text
    EXPECT_EQ(Le32At(packed, 24), 510u);              // "a"
    EXPECT_EQ(Le32At(packed, 28), 507u);              // "bc"
    EXPECT_EQ(std::string(packed.begin() + 507, packed.end()), std::string("bc\0a\0", 5));
}

TEST(ListDb, UnpackGivesAWorkingCopy)
{
    PQLIBSZLIST list = MakeList({"public", "homes", "photo"}, QLIB_SZLIST_SORTED);
    ASSERT_EQ(QLIBCSzListInsert(&list, 0, "Music"), 0);
    PQLIBSZLIST gaps = QLIBCSzListAlloc(0);
    ASSERT_EQ(QLIBCSzListInsert(&gaps, 2, "b"), 2);  // two placeholders first

    PQLIBSZLIST empty = QLIBCSzListAlloc(0);
    // Removed and replaced texts stay in the block as used bytes.
    PQLIBSZLIST edited = MakeList({"a", "b", "c"});
    ASSERT_NE(QLIBCSzListRemove(edited, 1), nullptr);
    ASSERT_EQ(QLIBCSzListSet(&edited, 0, "a much longer text"), 0);

    for (PQLIBSZLIST original : {list, gaps, empty, edited}) {
        Bytes packed = Pack(original);
        PQLIBSZLIST copy = QLIBCListDBUnpack(packed.data(), packed.size());
        ASSERT_NE(copy, nullptr) << std::hex << QLIBCErrGet();
        EXPECT_EQ(Items(copy), Items(original));
        EXPECT_EQ(copy->sortMode, original->sortMode);
        EXPECT_EQ(copy->cbFree, original->cbFree);
        // It grows and sorts like any list.
        for (int i = 0; i < 100; ++i) {
            // The hundred texts need 790 bytes with their NULs, and their offsets 400 more. That
            // exceeds a 512-byte block, so Push has to enlarge the unpacked copy and hand back its
            // new address.
            ASSERT_GE(QLIBCSzListPush(&copy, ("share" + std::to_string(i)).c_str()), 0);
        }
        EXPECT_EQ(QLIBCSzListCount(copy), QLIBCSzListCount(original) + 100);
        QLIBCSzListFree(copy);
    }
    EXPECT_EQ(Items(gaps), (std::vector<std::string>{"", "", "b"}));
    QLIBCSzListFree(list);
    QLIBCSzListFree(gaps);
    QLIBCSzListFree(empty);
    QLIBCSzListFree(edited);
}

TEST(ListDb, CorruptValuesAreRefused)
{
    // These are the items of the stored-form test, so the positions are known: size at 0, item
    // count at 4, free bytes at 8, lowest text at 16, empty text at 20, item offsets at 24 and 28.
    PQLIBSZLIST list = MakeList({"a", "bc"});
    const Bytes good = Pack(list);
    QLIBCSzListFree(list);
    // Each case breaks the sound block in one place. 0x40000000 items of 4 bytes make 2^32, which
    // wraps to 0 in 32 bits, so a bounds check in that width would miss it. 480 contradicts the
    // true 475 free bytes, and 512 is one past the last byte.
    struct Case {
        const char *what;
        void (*corrupt)(Bytes &);
    } cases[] = {
        {"shorter than a header", [](Bytes &b) { b.resize(20); }},
        {"shorter than its size", [](Bytes &b) { b.resize(511); }},
        {"size past the value", [](Bytes &b) { PutLe32At(b, 0, 513); }},
        {"size of a bare header", [](Bytes &b) { PutLe32At(b, 0, 24); }},
        {"items past the block", [](Bytes &b) { PutLe32At(b, 4, 0x40000000); }},
        {"free bytes miscounted", [](Bytes &b) { PutLe32At(b, 8, 480); }},
        {"lowest text past the block", [](Bytes &b) { PutLe32At(b, 16, 600); }},
        {"empty text not last", [](Bytes &b) { PutLe32At(b, 20, 510); }},
        {"last byte not a NUL", [](Bytes &b) { b[511] = 'x'; }},
        {"item past the block", [](Bytes &b) { PutLe32At(b, 28, 512); }},
        {"item among the offsets", [](Bytes &b) { PutLe32At(b, 28, 24); }},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        c.corrupt(bad);
        // An exact-size copy: reading past it is caught by the address checker.
        std::unique_ptr<unsigned char[]> value(new unsigned char[bad.size()]);
        std::copy(bad.begin(), bad.end(), value.get());
        // The error state outlives a call, so it is reset to keep one case's code from passing for
        // the next.
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCListDBUnpack(value.get(), bad.size()), nullptr) << c.what;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT) << c.what;
    }
    PQLIBSZLIST copy = QLIBCListDBUnpack(good.data(), good.size());
    EXPECT_NE(copy, nullptr) << "the fixture itself is sound";
    QLIBCSzListFree(copy);
}

TEST(ListDb, Arguments)
{
    PQLIBSZLIST list = MakeList({"a"});
    EXPECT_EQ(QLIBIListDBPack(nullptr, 512), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBIListDBPack(list, 511), nullptr) << "smaller than the block";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCListDBUnpack(nullptr, 512), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The pointer is not null here, so the zero size alone must cause the refusal.
    EXPECT_EQ(QLIBCListDBUnpack(list, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCListDBSet(nullptr, "shares", list), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCSzListFree(list);
}

TEST(ListDb, ListsAreStoredUnderTheUpperCasedName)
{
    kest::test::ScratchDir scratch("kest-listdb-test");
    QLIBBDB *db = QLIBCBdbOpen((scratch / ".db.list").c_str(), O_RDWR | O_CREAT, 1);
    ASSERT_NE(db, nullptr);
    PQLIBSZLIST shares = MakeList({"public", "homes"});
    PQLIBSZLIST groups = MakeList({"users"});
    ASSERT_EQ(QLIBCListDBSet(db, "shares", shares), 0);
    // The ß has to become "SS", which upper-casing byte by byte would not give.
    ASSERT_EQ(QLIBCListDBSet(db, "straße", groups), 0);
    // With 0 as the last argument the key gets no '#' in front; QLIBCListDBSet adds one.
    ASSERT_EQ(QLIBCListDBSetEx(db, "plain", groups, 0), 0);
    EXPECT_EQ(QLIBCListDBSet(db, nullptr, shares), -1);
    EXPECT_EQ(QLIBCListDBSet(db, "shares", nullptr), -1);

    struct Case {
        // Keys include their NUL, hence the explicit lengths: "#SHARES" is 7 characters and 8
        // bytes.
        std::string key;
        const QLIBSZLIST *list;
    } cases[] = {
        {std::string("#SHARES", 8), shares},
        {std::string("#STRASSE", 9), groups},
        {std::string("PLAIN", 6), groups},
    };
    // One buffer serves all the Get calls below, and is released once with QLIBCBdbFree after the
    // last.
    void *value = nullptr;
    size_t size = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(QLIBCBdbGet(db, c.key.data(), c.key.size(), &value, &size), 0) << c.key;
        EXPECT_EQ(size, c.list->cbAlloc);
        PQLIBSZLIST back = QLIBCListDBUnpack(value, size);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Items(back), Items(c.list)) << c.key;
        QLIBCSzListFree(back);
    }
    // Get matches the key's exact bytes; only the list calls upper-case a name.
    EXPECT_EQ(QLIBCBdbGet(db, "#shares", 8, &value, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);

    // Storing again replaces: a reserved record stays single.
    ASSERT_EQ(QLIBCListDBSet(db, "Shares", groups), 0);
    // "Shares" folds to the same key as "shares", so this reads the groups list where shares was.
    ASSERT_EQ(QLIBCBdbGet(db, "#SHARES", 8, &value, &size), 0);
    PQLIBSZLIST back = QLIBCListDBUnpack(value, size);
    EXPECT_EQ(Items(back), Items(groups));
    QLIBCSzListFree(back);

    QLIBCBdbFree(value);
    QLIBCSzListFree(shares);
    QLIBCSzListFree(groups);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}
