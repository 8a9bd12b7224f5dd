// The string hash: its slots and probing, the order of its pairs, its value
// arena and its enumeration.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "qlib_err.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "szlist_support.h"

using kest::test::Items;
using kest::test::List;
using Texts = std::vector<std::string>;

namespace {

// Owns one hash and frees it at the end of the scope. Copying is deleted because two owners would
// free the same block twice.
class Hash {
public:
    explicit Hash(int size = 0) : hash_(QLIBCSzHashAlloc(size)) {}
    Hash(int nSlot, int cbArena) : hash_(QLIBCSzHashAllocEx(nSlot, cbArena)) {}
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    ~Hash() { QLIBCSzHashFree(hash_); }
    PQLIBSZHASH get() const { return hash_; }
    // For calls that may replace the block: they store the new pointer straight into hash_, so the
    // destructor frees the current block and not the old one.
    PQLIBSZHASH *addr() { return &hash_; }
    PQLIBSZHASH operator->() const { return hash_; }

    // Returns the slot of the key, or a negative number on failure. The call may move the hash, so
    // a pointer taken from get() earlier can be stale afterwards.
    int Set(const std::string &key, const std::string &value)
    {
        return QLIBCSzHashSetValue(&hash_, key.c_str(), value.c_str());
    }

private:
    PQLIBSZHASH hash_;
};

// Lists the keys in slot order. The number reported by the enumeration must agree with the item
// count, so each use of this helper checks that as well.
Texts Keys(const QLIBSZHASH *hash)
{
    List list;
    EXPECT_EQ(QLIBCSzHashEnumKey(hash, list.addr()), QLIBCSzHashCount(hash));
    return Items(list.get());
}

// The keys of a share section, in the order a section is read.
const Texts kShareKeys = {
    "comment",
    "path",
    "browseable",
    "writeable",
    "guest ok",
    "read only",
    "valid users",
    "invalid users",
    "write list",
    "read list",
    "hide dot files",
    "veto files",
    "create mask",
    "directory mask",
    "force user",
    "force group",
    "inherit permissions",
    "oplocks",
    "strict locking",
    "recycle bin",
    "ftp disable list",
    "win share",
    "mac share",
    "nfs share",
    "encryption",
};

// Runs the writer on a memory stream and returns the bytes it produced; the return code of the
// call goes to *result, so a test can check both for rejected formats too.
std::string WrittenBy(const QLIBSZHASH *hash, const char *section, const char *format, int *result)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&text, &size);
    *result = QLIBCSzHash2File(file, section, hash, format);
    // The stream sets text and size reliably only on a flush or close, so this has to come before
    // they are read. The buffer then belongs to the caller and is released with free().
    fclose(file);
    std::string written(text, size);
    free(text);
    return written;
}

}  // namespace

TEST(SzHashAlloc, SlotsArenaAndLayout)
{
    // A small request is raised to a minimum: 100 bytes give an arena of 512, while the 4000 bytes
    // further down are taken as they are. Both numbers leave the slot count out.
    Hash small(100);
    ASSERT_NE(small.get(), nullptr);
    EXPECT_EQ(small->nSlot, 31u);
    EXPECT_EQ(small->cbArena, 512u);
    EXPECT_EQ(small->cbFree, 512u);
    EXPECT_EQ(small->nItem, 0u);
    // The arena follows the header (20 bytes) and 31 slots of 8 bytes.
    EXPECT_EQ(small->offNext, 20u + 8 * 31);

    Hash large(4000);
    EXPECT_EQ(large->cbArena, 4000u);

    Hash custom(7, 64);
    EXPECT_EQ(custom->nSlot, 7u);
    EXPECT_EQ(custom->cbArena, 64u);
    EXPECT_EQ(custom->offNext, 20u + 8 * 7);

    // No slots, a negative slot count and a negative arena are each refused. The code is reset on
    // every round so that an earlier failure can't satisfy the check.
    for (auto [slots, arena] : {std::pair{0, 64}, std::pair{-1, 64}, std::pair{7, -1}}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzHashAllocEx(slots, arena), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    QLIBCSzHashFree(nullptr);
    EXPECT_EQ(QLIBCSzHashClear(nullptr), nullptr);
}

// The key is read as 32-bit words, lowest byte first; their sum modulo the slot count is the home
// slot. For "abc" that is 0x636261 = 6513249, and 6513249 % 31 = 25. The empty key has the sum 0
// and is a valid key with home 0.
TEST(SzHashSlots, HomeSlotIsTheSumOfLittleEndianWords)
{
    struct Case {
        const char *key;
        int slot;
    };
    // The rows pin down details that shift the result. "abcd" gives 13, and the extra 'e' adds
    // 101: (13 + 101) % 31 = 21. The byte 0xff counts as 255, and 255 % 31 = 7; sign-extended to
    // 32 bits it would give 3. Two words of 0xffffffff wrap to 0xfffffffe, which gives 2, where an
    // unwrapped sum would give 6.
    const Case cases[] = {
        {"abc", 25},
        {"path", 25},
        {"abcd", 13},
        {"name", 23},
        {"abcde", 21},  // a partial last word padded with zeros
        {"", 0},
        {"\xff", 7},                              // bytes are unsigned
        {"\xff\xff\xff\xff\xff\xff\xff\xff", 2},  // the sum wraps at 32 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh hash for each key, since a pair left from an earlier row could push the next one
        // off its home slot: "abc" and "path" share 25.
        Hash hash;
        EXPECT_EQ(hash.Set(c.key, "v"), c.slot);
        EXPECT_STREQ(QLIBCSzHashSlotKey(hash.get(), c.slot), c.key);
    }
}

// Both keys have home 25, so "path" is moved on to 26. Removing "abc" must leave a mark in 25 that
// a lookup walks past; if the slot became empty again, the search for "path" would stop there and
// miss it.
TEST(SzHashSlots, CollisionsProbeForwardPastRemovedSlots)
{
    Hash hash;
    ASSERT_EQ(hash.Set("abc", "1"), 25);
    ASSERT_EQ(hash.Set("path", "/volume1/share"), 26);
    EXPECT_STREQ(QLIBCSzHashRemoveKey(hash.get(), "abc"), "1");
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "abc"), nullptr);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "path"), "/volume1/share");
    EXPECT_EQ(hash->nItem, 1u);
    // The removed home slot is not reused: the key goes after the chain.
    EXPECT_EQ(hash.Set("abc", "2"), 27);
    EXPECT_EQ(Keys(hash.get()), Texts({"path", "abc"}));
    // Setting an existing key finds its slot, wherever the chain put it.
    EXPECT_EQ(hash.Set("abc", "3"), 27);
    EXPECT_EQ(hash->nItem, 2u);

    // A removed slot met on the way is the first free one.
    ASSERT_EQ(hash.Set("name", "x"), 23);
    EXPECT_NE(QLIBCSzHashRemoveKey(hash.get(), "path"), nullptr);
    // Home 25 is removed, and so is 26 now.
    EXPECT_EQ(hash.Set("path", "4"), 26);
}

TEST(SzHashSlots, TableWithoutEmptySlotsStillEndsItsProbes)
{
    // Four slots hold four keys before they grow; removing them all leaves no
    // empty slot for a probe to stop at.
    Hash hash(4, 256);
    const char *keys[] = {"a", "b", "c", "d"};  // homes 1, 2, 3, 0
    for (const char *key : keys) {
        ASSERT_GE(hash.Set(key, "v"), 0);
    }
    EXPECT_EQ(hash->nSlot, 4u);
    for (const char *key : keys) {
        ASSERT_NE(QLIBCSzHashRemoveKey(hash.get(), key), nullptr);
    }
    // With no empty slot left, an absent key can only be ruled out by stopping after one full
    // round. Without that limit these two calls would never return.
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "e"), nullptr);
    EXPECT_EQ(QLIBCSzHashRemoveKey(hash.get(), "e"), nullptr);
    // "e" has home 1: the first removed slot after it.
    EXPECT_EQ(hash.Set("e", "v"), 2);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "e"), "v");
}

TEST(SzHashSlots, OneSlotTableGrows)
{
    // Modulo 1 every key has home 0, so the second key has nowhere to go and the table must grow
    // before it can be stored. Growth must yield at least one more slot even from this smallest
    // size.
    Hash hash(1, 64);
    ASSERT_EQ(hash.Set("a", "1"), 0);
    ASSERT_GE(hash.Set("b", "2"), 0);
    EXPECT_EQ(hash->nSlot, 2u);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "a"), "1");
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "b"), "2");
}

// Pairs come out by slot and not by insertion. "path" is set first here but sits in 25, behind
// "comment" in 8, "browseable" in 10, "writeable" in 16 and "guest ok" in 24. Code that writes
// sections relies on this order, so a change to the hashing or the probing shows up here.
TEST(SzHashOrder, RewrittenSectionKeepsTheSlotOrder)
{
    Hash small;
    for (const char *key : {"path", "comment", "browseable", "guest ok", "writeable"}) {
        ASSERT_GE(small.Set(key, "v"), 0);
    }
    EXPECT_EQ(Keys(small.get()), Texts({"comment", "browseable", "writeable", "guest ok", "path"}));

    Hash hash;
    // Slot of each key in kShareKeys, in the order of insertion. The order matters: where probes
    // collide, the earlier key gets the nearer slot, so reordering kShareKeys changes these
    // numbers.
    const int slots[] = {8, 25, 10, 16, 24, 1,  15, 17, 7,  12, 18, 14,
                         2, 13, 19, 20, 21, 30, 11, 3,  22, 23, 26, 27};
    for (size_t i = 0; i < 24; ++i) {
        ASSERT_EQ(hash.Set(kShareKeys[i], "yes"), slots[i]) << kShareKeys[i];
    }
    // The 24th key still went in without a move: it found 8 free slots, and a quarter of 31 is
    // 7.75.
    EXPECT_EQ(hash->nSlot, 31u);
    EXPECT_EQ(Keys(hash.get()), Texts({"read only",
                                       "create mask",
                                       "recycle bin",
                                       "write list",
                                       "comment",
                                       "browseable",
                                       "strict locking",
                                       "read list",
                                       "directory mask",
                                       "veto files",
                                       "valid users",
                                       "writeable",
                                       "invalid users",
                                       "hide dot files",
                                       "force user",
                                       "force group",
                                       "inherit permissions",
                                       "ftp disable list",
                                       "win share",
                                       "guest ok",
                                       "path",
                                       "mac share",
                                       "nfs share",
                                       "oplocks"}));

    // 7 of 31 slots free is under a quarter: the 25th key moves everything
    // into 119 slots, in the old slot order.
    PQLIBSZHASH before = hash.get();
    EXPECT_EQ(hash.Set(kShareKeys[24], "yes"), 31);
    EXPECT_NE(hash.get(), before);
    EXPECT_EQ(hash->nSlot, 119u);
    EXPECT_EQ(hash->nItem, 25u);
    // The home slots are now taken modulo 119, so the listing is a new order and not the old one
    // with a key added. Pairs are moved in the old slot order, which decides who wins a collision
    // in the new table.
    EXPECT_EQ(Keys(hash.get()),
              Texts({"valid users", "mac share",  "hide dot files",      "force user",
                     "writeable",   "write list", "invalid users",       "win share",
                     "encryption",  "path",       "nfs share",           "ftp disable list",
                     "recycle bin", "guest ok",   "force group",         "read list",
                     "comment",     "browseable", "read only",           "strict locking",
                     "create mask", "veto files", "inherit permissions", "directory mask",
                     "oplocks"}));
    for (const std::string &key : kShareKeys) {
        EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), key.c_str()), "yes") << key;
    }
}

// An arena text takes its length plus a terminating zero: "name" uses 5 bytes and "volume1" 8,
// which leaves 499 of 512. The shorter "vol" overwrites the old value and costs nothing.
// "volume12" needs 9 bytes, doesn't fit and is appended; the free space drops by all 9, because
// the old value's bytes are not given back.
TEST(SzHashValues, ReplacementInPlaceOrAtTheArenaEnd)
{
    Hash hash;
    ASSERT_EQ(hash.Set("name", "volume1"), 23);
    uint32_t freeBefore = hash->cbFree;
    EXPECT_EQ(freeBefore, 512u - 5 - 8);
    EXPECT_EQ(hash.Set("name", "vol"), 23);
    EXPECT_EQ(hash->cbFree, freeBefore);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "name"), "vol");
    EXPECT_EQ(hash.Set("name", "volume12"), 23);
    EXPECT_EQ(hash->cbFree, freeBefore - 9);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "name"), "volume12");
    EXPECT_EQ(hash->nItem, 1u);
    // Either call may run first, but both store the same pair, so the second must find the slot of
    // the first. An empty value is a stored value and reads back as "", not as null.
    EXPECT_EQ(hash.Set("empty", ""), hash.Set("empty", ""));
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "empty"), "");
}

TEST(SzHashValues, ArenaGrowsForLongValuesAndKeepsEveryPair)
{
    Hash hash;
    ASSERT_GE(hash.Set("a", "1"), 0);
    ASSERT_GE(hash.Set("b", "2"), 0);
    PQLIBSZHASH before = hash.get();
    std::string big(2000, 'x');
    // The two short pairs use 8 bytes and leave 504, so a value of 2001 bytes with its zero forces
    // a new block. The returned slot refers to that new block, hence the lookup through hash.get()
    // afterwards.
    int slot = hash.Set("a", big);
    EXPECT_NE(hash.get(), before);
    EXPECT_STREQ(QLIBCSzHashSlotKey(hash.get(), slot), "a");
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "a"), big);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "b"), "2");
    // need + old arena + free slots x average bytes per key
    EXPECT_EQ(hash->cbArena, 2001u + 512 + (31 - 2) * 256);
    EXPECT_EQ(hash->nSlot, 31u);
}

TEST(SzHashValues, KeyAndValueOfTheHashItselfSurviveTheMove)
{
    Hash hash;
    for (size_t i = 0; i < 24; ++i) {
        ASSERT_GE(hash.Set(kShareKeys[i], "value of " + kShareKeys[i]), 0);
    }
    PQLIBSZHASH before = hash.get();
    // The 25th key grows the slots; both texts live in the block that goes.
    const char *key = QLIBCSzHashSlotKey(hash.get(), 8);
    ASSERT_STREQ(key, "comment");
    std::string keyCopy = std::string(key) + "2";
    // The value argument points into the old block. Its text has to reach the new block before the
    // old one is released, or "comment2" would get freed memory.
    ASSERT_GE(
        QLIBCSzHashSetValue(hash.addr(), keyCopy.c_str(), QLIBCSzHashGetValue(hash.get(), "path")),
        0);
    EXPECT_NE(hash.get(), before);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "comment2"), "value of path");

    // A replacement that grows the arena, key and value out of the hash.
    Hash small(31, 128);
    ASSERT_EQ(small.Set("path", "a"), 25);
    std::string big(100, 'z');
    ASSERT_GE(small.Set("other", big), 0);
    before = small.get();
    ASSERT_EQ(QLIBCSzHashSetValue(small.addr(), QLIBCSzHashSlotKey(small.get(), 25),
                                  QLIBCSzHashGetValue(small.get(), "other")),
              25);
    EXPECT_NE(small.get(), before);
    EXPECT_EQ(QLIBCSzHashGetValue(small.get(), "path"), big);
}

// Missing arguments and missing keys are ordinary results here, reported by null or -1 alone.
// Callers can't use the error code to tell them apart.
TEST(SzHashValues, NullArgumentsAndAbsentKeysSetNoError)
{
    Hash hash;
    ASSERT_GE(hash.Set("k", "v"), 0);
    PQLIBSZHASH missing = nullptr;
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzHashGetValue(nullptr, "k"), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), nullptr), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "absent"), nullptr);
    EXPECT_EQ(QLIBCSzHashSetValue(nullptr, "k", "v"), -1);
    // A valid address that holds a null hash is refused like a null address; the call doesn't
    // create a hash.
    EXPECT_EQ(QLIBCSzHashSetValue(&missing, "k", "v"), -1);
    EXPECT_EQ(QLIBCSzHashSetValue(hash.addr(), nullptr, "v"), -1);
    EXPECT_EQ(QLIBCSzHashSetValue(hash.addr(), "k", nullptr), -1);
    EXPECT_EQ(QLIBCSzHashRemoveKey(nullptr, "k"), nullptr);
    EXPECT_EQ(QLIBCSzHashRemoveKey(hash.get(), "absent"), nullptr);
    EXPECT_EQ(QLIBCSzHashEnumKey(nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0);
    // None of the refused calls may have touched the existing pair.
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "k"), "v");
}

// Clearing works in place: the same block comes back with its whole arena free. The used slots
// turn into removed ones and not into empty ones, so later keys are placed differently than in a
// new hash.
TEST(SzHashValues, ClearLeavesRemovedSlotsBehind)
{
    Hash hash;
    ASSERT_EQ(hash.Set("abc", "1"), 25);
    ASSERT_EQ(hash.Set("path", "2"), 26);
    EXPECT_EQ(QLIBCSzHashClear(hash.get()), hash.get());
    EXPECT_EQ(hash->nItem, 0u);
    EXPECT_EQ(hash->cbFree, 512u);
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "abc"), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(hash.get(), "path"), nullptr);
    EXPECT_EQ(QLIBCSzHashEnumKey(hash.get(), nullptr), 0);
    // Slots 25 and 26 are removed now, so abc goes to the first after its home.
    EXPECT_EQ(hash.Set("abc", "3"), 26);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "abc"), "3");
}

// Keys are appended behind what the list already holds, and the result counts the keys and not the
// list: 3 here, with 4 items in the list. The slots are 13 for "abcd", 23 for "name" and 25 for
// "abc".
TEST(SzHashEnum, PushesKeysInSlotOrderOntoTheList)
{
    Hash hash;
    for (const char *key : {"name", "abcd", "abc"}) {
        ASSERT_GE(hash.Set(key, "v"), 0);
    }
    List list({"already"});
    EXPECT_EQ(QLIBCSzHashEnumKey(hash.get(), list.addr()), 3);
    EXPECT_EQ(Items(list.get()), Texts({"already", "abcd", "name", "abc"}));
    // A null list address asks for the count alone, whereas the address of a null list is an
    // error, as the next call shows.
    EXPECT_EQ(QLIBCSzHashEnumKey(hash.get(), nullptr), 3);
    PQLIBSZLIST missing = nullptr;
    EXPECT_EQ(QLIBCSzHashEnumKey(hash.get(), &missing), -1);
}

// The percent sign in the value shows that values are passed as data and never read as part of the
// format. "comment" in slot 8 comes before "path" in 25, though "path" was set first.
TEST(SzHash2File, WritesTheSectionInSlotOrder)
{
    Hash hash;
    ASSERT_GE(hash.Set("path", "/volume1/public"), 0);
    ASSERT_GE(hash.Set("comment", "100% public"), 0);
    struct Case {
        const char *name;
        const QLIBSZHASH *hash;
        const char *section;
        const char *format;
        int result;
        int code;
        std::string written;
    };
    // A usable format has two %s with an equals sign between them and a newline. A bad one is
    // refused before the header is written, so the output stays empty. A null section leaves out
    // the header, and a null hash leaves out the pairs.
    const Case cases[] = {
        {"default format", hash.get(), "public", nullptr, 0, 0,
         "[public]\ncomment=100% public\npath=/volume1/public\n"},
        {"quoted values", hash.get(), nullptr, "%s=\"%s\"\n", 0, 0,
         "comment=\"100% public\"\npath=\"/volume1/public\"\n"},
        {"indented", hash.get(), "s", "\t%s = %s\n", 0, 0,
         "[s]\n\tcomment = 100% public\n\tpath = /volume1/public\n"},
        {"no hash writes the header", nullptr, "empty", nullptr, 0, 0, "[empty]\n"},
        {"one placeholder", hash.get(), "public", "%s", -1, QLIB_ERR_BAD_PARAMETER, ""},
        {"no newline", hash.get(), "public", "%s=%s", -1, QLIB_ERR_BAD_PARAMETER, ""},
        {"value before the equals sign", hash.get(), "public", "%s%s=\n", -1,
         QLIB_ERR_BAD_PARAMETER, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        int result = 0;
        EXPECT_EQ(WrittenBy(c.hash, c.section, c.format, &result), c.written);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

TEST(SzHash2File, FailedWriteIsReported)
{
    Hash hash;
    ASSERT_GE(hash.Set("k", "v"), 0);
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Writes to this device fail for lack of space. Without a buffer the failure shows up inside
    // the call; with one it could wait until fclose, and the call would report success. setvbuf
    // must come before other operations on the stream.
    setvbuf(full, nullptr, _IONBF, 0);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzHash2File(full, "s", hash.get(), nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
    fclose(full);
}
