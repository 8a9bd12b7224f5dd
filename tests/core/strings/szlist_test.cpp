// The string list: its block and growth, insert, remove, set, sorting, find,
// join, union and intersection.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "qlib_err.h"
#include "qlib_szlist.h"
#include "szlist_support.h"

using kest::test::ExpectSound;
using kest::test::IsPlaceholder;
using kest::test::Items;
using kest::test::List;
using Texts = std::vector<std::string>;

// An empty list's free space is the block less a 24-byte header, and the item count and sort mode
// start at zero. Requests below 512, zero and negative ones included, get 512 bytes, so 512 - 24 =
// 488 are free. A request of 4096 is taken as it is and leaves 4072. The 488 also shows that the
// text area starts empty, with offLowest equal to cbAlloc, although the last byte already holds
// the zero that placeholders point to.
TEST(SzListAlloc, BlockIsAtLeast512Bytes)
{
    struct Case {
        int size;
        uint32_t allocated;
        uint32_t freeBytes;
    };
    const Case cases[] = {
        {100, 512, 488}, {0, 512, 488}, {-7, 512, 488}, {512, 512, 488}, {4096, 4096, 4072}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        List list(c.size);
        ASSERT_NE(list.get(), nullptr);
        EXPECT_EQ(list->cbAlloc, c.allocated);
        EXPECT_EQ(list->cbFree, c.freeBytes);
        EXPECT_EQ(list->sortMode, 0u);
        EXPECT_EQ(QLIBCSzListCount(list.get()), 0);
        ExpectSound(list.get());
    }
}

// Clearing gives back the offsets and the text bytes together, so a 512-byte block is at 488 free
// again. The sort mode outlives the clear, so later pushes are still placed in order. The last two
// calls pin down that Clear and Free accept a null list.
TEST(SzListAlloc, ClearKeepsBlockAndMode)
{
    List list({"b", "a"}, QLIB_SZLIST_SORTED);
    QLIBCSzListClear(list.get());
    EXPECT_EQ(QLIBCSzListCount(list.get()), 0);
    EXPECT_EQ(list->cbFree, 488u);
    EXPECT_EQ(list->sortMode, unsigned(QLIB_SZLIST_SORTED));
    ASSERT_EQ(QLIBCSzListPush(list.addr(), "c"), 0);
    EXPECT_EQ(Items(list.get()), Texts({"c"}));
    QLIBCSzListClear(nullptr);
    QLIBCSzListFree(nullptr);
}

// Runs a script of insertions per case on a fresh list and checks the index returned by each step
// as well as the final order. An index beyond the end is allowed in an unsorted list: the
// positions between are filled with placeholders that read as empty texts.
TEST(SzListInsert, UnsortedListPlacesAtTheIndex)
{
    struct Step {
        // The negative values select another function here and never reach Insert; a negative
        // index passed to Insert is covered by RefusesBadArguments.
        int index;  // -1: push, -2: unshift
        const char *text;
        int result;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        Texts expected;
    };
    // In "gap after items" the insertion at 1 pushes the two placeholders up instead of filling
    // one: "a", "", "", "d" becomes "a", "b", "", "", "d".
    const Case cases[] = {
        {"gap is filled with placeholders", {{3, "b", 3}}, {"", "", "", "b"}},
        {"index inside shifts the rest up",
         {{-1, "a", 0}, {-1, "c", 1}, {1, "b", 1}},
         {"a", "b", "c"}},
        {"index at the end appends", {{-1, "a", 0}, {1, "b", 1}}, {"a", "b"}},
        {"unshift goes first", {{-1, "a", 0}, {-2, "z", 0}}, {"z", "a"}},
        {"gap after items", {{-1, "a", 0}, {3, "d", 3}, {1, "b", 1}}, {"a", "b", "", "", "d"}},
        {"empty texts are items", {{-1, "", 0}, {-1, "", 1}}, {"", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        for (const Step &step : c.steps) {
            int result = step.index == -1   ? QLIBCSzListPush(list.addr(), step.text)
                         : step.index == -2 ? QLIBCSzListUnshift(list.addr(), step.text)
                                            : QLIBCSzListInsert(list.addr(), step.index, step.text);
            EXPECT_EQ(result, step.result) << step.text;
        }
        EXPECT_EQ(Items(list.get()), c.expected);
    }

    // Items() cannot tell a placeholder from a stored empty text, so the gap is checked again by
    // address.
    List gap;
    ASSERT_EQ(QLIBCSzListInsert(gap.addr(), 3, "b"), 3);
    for (int i = 0; i < 3; ++i) {
        // Placeholders share the zero in the block's last byte and cost no text bytes. In this
        // list "b" takes the last two bytes of the block, so its own terminator is that same zero.
        EXPECT_TRUE(IsPlaceholder(gap.get(), i)) << i;
    }
    // Two bytes of text and four offsets.
    EXPECT_EQ(gap->cbFree, 488u - 2 - 16);
}

// In a sorted list the text decides the position, and the returned index tells the caller where it
// went. Callers must use that result, not the index they passed.
TEST(SzListInsert, SortedListIgnoresTheIndex)
{
    List bytes({"b", "a", "c"}, QLIB_SZLIST_SORTED);
    EXPECT_EQ(Items(bytes.get()), Texts({"a", "b", "c"}));
    // Index 0 is asked for, but "bb" belongs after "a" and "b", so it lands at 2. "B" then really
    // goes to 0, because capitals come before small letters in byte order.
    EXPECT_EQ(QLIBCSzListInsert(bytes.addr(), 0, "bb"), 2);
    EXPECT_EQ(QLIBCSzListInsert(bytes.addr(), 0, "B"), 0);
    // The list is "B", "a", "b", "bb", "c" at this point. The second "b" is put in front of its
    // equal, so the result is 2 and not 3.
    EXPECT_EQ(QLIBCSzListPush(bytes.addr(), "b"), 2);
    EXPECT_EQ(Items(bytes.get()), Texts({"B", "a", "b", "b", "bb", "c"}));

    // Case order is more than byte order with capitals folded. A plain byte comparison would put
    // "É" before or after all the ASCII letters, while here it sorts among the words with "e",
    // between "Carol" and "eve".
    List names({"Bob", "alice", "Carol", "admin", "Émile", "eve"}, QLIB_SZLIST_CASE_SORTED);
    EXPECT_EQ(Items(names.get()), Texts({"admin", "alice", "Bob", "Carol", "Émile", "eve"}));
}

// A refused insertion returns -1, sets the error code and leaves the list as it was, which the
// last line confirms. Two kinds of missing list are told apart: no address for the pointer at all,
// and an address that holds a null pointer.
TEST(SzListInsert, RefusesBadArguments)
{
    List list({"a"});
    PQLIBSZLIST missing = nullptr;
    struct Case {
        const char *name;
        PQLIBSZLIST *pp;
        int index;
        const char *text;
    };
    const Case cases[] = {
        {"no list address", nullptr, 0, "x"},
        {"no list", &missing, 0, "x"},
        {"no text", list.addr(), 0, nullptr},
        {"negative index", list.addr(), -1, "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The code is reset before every call; otherwise the value left by the previous case would
        // satisfy the check even if this call set nothing.
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListInsert(c.pp, c.index, c.text), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzListPush(nullptr, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzListUnshift(&missing, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(Items(list.get()), Texts({"a"}));
}

// A pushed text needs its length, a terminator and a 4-byte offset. When that exceeds the free
// bytes, the block size is doubled until it fits, and the caller's pointer is updated to the new
// block.
TEST(SzListGrowth, DoublesUntilTheTextFitsAndKeepsEveryText)
{
    struct Case {
        int size;
        size_t textLength;
        uint32_t allocated;
    };
    const Case cases[] = {
        {512, 400, 512},  // fits: 488 free
        {512, 484, 512},  // exactly the 488 free bytes with its offset
        {512, 485, 1024},
        {512, 5000, 8192},  // 4096 - 24 is still short of 5005
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.textLength);
        List list({"first"});
        // Taking off 6 leaves room for "_tail" and the terminator, so textLength counts the
        // terminator too. With 484 the push needs 484 + 4 = 488 bytes, just what is free; with 485
        // it needs 489 and the block doubles. With 5000 it needs 5004, more than the 4072 free in
        // a 4096-byte block, hence 8192.
        std::string big(c.textLength - 6, 'x');
        // Replaced by the long text below: its bytes are dropped on growth.
        QLIBCSzListClear(list.get());
        ASSERT_EQ(QLIBCSzListPush(list.addr(), (big + "_tail").c_str()), 0);
        EXPECT_EQ(list->cbAlloc, c.allocated);
        EXPECT_EQ(Items(list.get()), Texts({big + "_tail"}));
    }

    List list;
    // Kept for comparing addresses only: once the list has moved, this block is freed and must not
    // be read.
    PQLIBSZLIST before = list.get();
    Texts expected;
    for (int i = 0; i < 300; ++i) {
        expected.push_back("item-" + std::to_string(i));
        ASSERT_EQ(QLIBCSzListPush(list.addr(), expected.back().c_str()), i);
    }
    EXPECT_NE(list.get(), before);
    // The texts take 10 * 7 + 90 * 8 + 200 * 9 = 2590 bytes and the offsets 300 * 4 = 1200,
    // together 3790. That is too much for the 2024 usable bytes of a 2048-byte block and fits the
    // 4072 of the next size.
    EXPECT_EQ(list->cbAlloc, 4096u);
    EXPECT_EQ(Items(list.get()), expected);
}

// A caller may pass a text that points into the list it is changing. The text then has to be
// copied before the old block goes away, or the new item would be read from freed memory.
TEST(SzListGrowth, TextOfTheSameListSurvivesTheMove)
{
    List list;
    std::string text(300, 'a');
    ASSERT_EQ(QLIBCSzListPush(list.addr(), text.c_str()), 0);
    // The pushed text lives in the block that the push frees.
    ASSERT_EQ(QLIBCSzListPush(list.addr(), QLIBCSzListItem(list.get(), 0)), 1);
    // One copy takes 301 + 4 = 305 bytes and leaves 183 free, so the second copy could not fit and
    // the block had to move while its source was inside it.
    EXPECT_EQ(list->cbAlloc, 1024u);
    // The new text has 600 characters where the old one had 300, so it cannot be written in place.
    // The next call then sets item 1 from item 0, which makes the list its own source again, this
    // time through Set.
    ASSERT_EQ(QLIBCSzListSet(list.addr(), 0, (text + text).c_str()), 0);
    ASSERT_EQ(QLIBCSzListSet(list.addr(), 1, QLIBCSzListItem(list.get(), 0)), 1);
    EXPECT_EQ(Items(list.get()), Texts({text + text, text + text}));
}

// A large index is not a bad parameter in itself, so the refusal is reported as lack of memory:
// the offsets alone would take about 8,000,000,000 bytes, beyond the 4,294,967,295 that 32 bits
// can count. The failure must come before anything is changed, since the caller goes on using the
// old pointer.
TEST(SzListGrowth, ImpossibleGrowthLeavesTheList)
{
    List list({"a", "b"});
    PQLIBSZLIST before = list.get();
    QLIBCErrSetCode(0);
    // Two thousand million placeholders do not fit a 32-bit block.
    EXPECT_EQ(QLIBCSzListInsert(list.addr(), 2000000000, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(list.get(), before);
    EXPECT_EQ(Items(list.get()), Texts({"a", "b"}));
}

// Removal takes the offset out of the table and leaves the text bytes where they are. That is why
// the function can return a pointer to the removed text without allocating.
TEST(SzListRemove, ReturnsTheTextAndShiftsDown)
{
    List list({"a", "b", "c", "d"});
    uint32_t freeBefore = list->cbFree;
    const char *removed = QLIBCSzListRemove(list.get(), 1);
    ASSERT_NE(removed, nullptr);
    EXPECT_STREQ(removed, "b");
    // Four bytes are the offset; the two bytes of "b" are not counted as free, which keeps a later
    // push from writing over them.
    EXPECT_EQ(list->cbFree, freeBefore + 4);
    EXPECT_STREQ(QLIBCSzListPop(list.get()), "d");
    EXPECT_STREQ(QLIBCSzListShift(list.get()), "a");
    EXPECT_EQ(Items(list.get()), Texts({"c"}));
    // Still inside the block, and still readable after an insertion that fits.
    ASSERT_EQ(QLIBCSzListPush(list.addr(), "e"), 1);
    // The pointer holds as long as the block stays in place. A push that makes the list grow frees
    // the block, and the pointer with it, so callers who need the text longer must copy it.
    EXPECT_STREQ(removed, "b");
}

// Remove and Get refuse the same arguments with a null result and an error code. The valid indexes
// run from 0 to count - 1, so 2 is already too far for a list of two.
TEST(SzListRemove, RefusesEmptyListsAndBadIndexes)
{
    List empty;
    List list({"a", "b"});
    struct Case {
        const char *name;
        PQLIBSZLIST list;
        int index;
    };
    const Case cases[] = {
        {"no list", nullptr, 0},
        {"empty list", empty.get(), 0},
        {"index past the end", list.get(), 2},
        {"negative index", list.get(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListRemove(c.list, c.index), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListGet(c.list, c.index), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        // For Item only the null result is checked here, not the error code.
        EXPECT_EQ(QLIBCSzListItem(c.list, c.index), nullptr);
    }
    // The cast gives both elements one type; with a bare nullptr the type of the braced list could
    // not be deduced.
    for (PQLIBSZLIST l : {static_cast<PQLIBSZLIST>(nullptr), empty.get()}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListPop(l), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListShift(l), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(Items(list.get()), Texts({"a", "b"}));
}

// Set overwrites the old text when the new one is no longer, and otherwise stores a new copy and
// redirects the offset. Either way the item count stays the same, so no offset is added.
TEST(SzListSet, ShortTextsInPlaceLongOnesCopied)
{
    List list({"abc", "def"});
    uint32_t freeBefore = list->cbFree;
    EXPECT_EQ(QLIBCSzListSet(list.addr(), 0, "xy"), 0);
    // "xy" needs one byte less than "abc", but the spare byte is not returned to the free space.
    EXPECT_EQ(list->cbFree, freeBefore);
    EXPECT_EQ(QLIBCSzListSet(list.addr(), 1, "longer"), 1);
    // "longer" costs its 6 characters and a terminator. The 4 bytes of the old "def" stay in the
    // block unused and are not credited.
    EXPECT_EQ(list->cbFree, freeBefore - 7);
    EXPECT_EQ(Items(list.get()), Texts({"xy", "longer"}));

    for (int index : {-1, 2}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListSet(list.addr(), index, "x"), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzListSet(list.addr(), 0, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(SzListSet, LongerTextIntoAFullListMovesTheBlock)
{
    List list;
    Texts expected;
    // A push here takes 3 bytes of text and 4 of offset. Stopping below 12 means that no push in
    // the loop can make the block grow: 69 pushes use 483 of the 488 bytes and leave 5.
    while (list->cbFree >= 12) {
        expected.push_back(std::to_string(expected.size() % 10) + "x");
        ASSERT_GE(QLIBCSzListPush(list.addr(), expected.back().c_str()), 0);
    }
    PQLIBSZLIST before = list.get();
    std::string longer(40, 'L');
    // The 41 bytes needed do not fit in the 5 left, so Set has to move the block. All the other
    // items must come through the move unchanged.
    ASSERT_EQ(QLIBCSzListSet(list.addr(), 3, longer.c_str()), 3);
    EXPECT_NE(list.get(), before);
    EXPECT_EQ(list->cbAlloc, 1024u);
    expected[3] = longer;
    EXPECT_EQ(Items(list.get()), expected);
}

// A changed text may no longer belong at its index, so Set moves the item and returns the new
// position. Replacing "a" by "f" in "a", "c", "e" gives "c", "e", "f" and the result 2. An index
// kept from before the call may then name another item.
TEST(SzListSet, SortedListIsResorted)
{
    List bytes({"a", "c", "e"}, QLIB_SZLIST_SORTED);
    EXPECT_EQ(QLIBCSzListSet(bytes.addr(), 0, "f"), 2);
    EXPECT_EQ(Items(bytes.get()), Texts({"c", "e", "f"}));
    EXPECT_EQ(QLIBCSzListSet(bytes.addr(), 2, "d"), 1);
    EXPECT_EQ(Items(bytes.get()), Texts({"c", "d", "e"}));

    List names({"alice", "bob"}, QLIB_SZLIST_CASE_SORTED);
    EXPECT_EQ(QLIBCSzListSet(names.addr(), 1, "Aaron"), 0);
    EXPECT_EQ(Items(names.get()), Texts({"Aaron", "alice"}));
}

// Switching to a sorted mode sorts the existing items at once and throws out placeholders. Follows
// one list through all the modes, with each step starting from the order the last one left.
TEST(SzListSortMode, SortingDropsPlaceholdersAndFollowsTheMode)
{
    List list;
    ASSERT_EQ(QLIBCSzListInsert(list.addr(), 1, "b"), 1);
    ASSERT_EQ(QLIBCSzListInsert(list.addr(), 3, "A"), 3);
    ASSERT_EQ(QLIBCSzListPush(list.addr(), "a"), 4);
    EXPECT_EQ(Items(list.get()), Texts({"", "b", "", "A", "a"}));

    QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_SORTED);
    EXPECT_EQ(Items(list.get()), Texts({"A", "a", "b"}));
    // Five offsets have become three, so the offsets take 12 bytes, and the three one-letter texts
    // take 6.
    EXPECT_EQ(list->cbFree, 488u - 6 - 12);
    // Between the two sorted modes the order changes, so the list is re-sorted.
    ASSERT_EQ(QLIBCSzListPush(list.addr(), "B"), 1);
    QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_CASE_SORTED);
    EXPECT_EQ(list->sortMode, unsigned(QLIB_SZLIST_CASE_SORTED));
    Texts caseOrder = Items(list.get());
    EXPECT_EQ(caseOrder, Texts({"A", "a", "B", "b"}));
    // The first match ignoring case is "B" at 2, not the exact "b" at 3.
    EXPECT_EQ(QLIBCSzListCaseFind(list.get(), "b"), 2);
    QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_SORTED);
    EXPECT_EQ(Items(list.get()), Texts({"A", "B", "a", "b"}));
    // Unsorted keeps the order it has.
    QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_UNSORTED);
    // "0" is below "A" in byte order and would go to index 0 in a sorted list; at 4 it shows that
    // sorting has really been switched off.
    ASSERT_EQ(QLIBCSzListPush(list.addr(), "0"), 4);
    EXPECT_EQ(Items(list.get()), Texts({"A", "B", "a", "b", "0"}));
    QLIBCSzListSetSortMode(nullptr, QLIB_SZLIST_SORTED);
}

// Compact removes placeholders without sorting, so "z" stays before "a". Three placeholders go,
// two before "z" and one after it, which frees 3 * 4 = 12 bytes.
TEST(SzListSortMode, CompactKeepsTheOrder)
{
    List list;
    ASSERT_EQ(QLIBCSzListInsert(list.addr(), 2, "z"), 2);
    ASSERT_EQ(QLIBCSzListInsert(list.addr(), 4, "a"), 4);
    uint32_t freeBefore = list->cbFree;
    QLIBCSzListCompact(list.get());
    EXPECT_EQ(Items(list.get()), Texts({"z", "a"}));
    EXPECT_EQ(list->cbFree, freeBefore + 12);
    QLIBCSzListCompact(nullptr);
}

// A sorted list can be searched only by the comparison it is ordered by; an unsorted one accepts
// both. Not found and refused both give -1, and the error code tells them apart: it stays 0 when
// the text is merely absent.
TEST(SzListFind, FirstEqualItemByEachComparison)
{
    List unsorted({"b", "a", "B", "a"});
    ASSERT_EQ(QLIBCSzListInsert(unsorted.addr(), 5, "z"), 5);  // a placeholder at 4
    List bytes({"b", "a", "b", "c", "b"}, QLIB_SZLIST_SORTED);
    List names({"Admin", "guest", "ADMIN", "admin", "Guest"}, QLIB_SZLIST_CASE_SORTED);
    struct Case {
        const char *name;
        // A reference, because List cannot be copied.
        const List &list;
        bool caseFind;
        const char *text;
        int expected;
        int code;
    };
    const Case cases[] = {
        {"unsorted byte", unsorted, false, "a", 1, 0},
        {"unsorted byte ignores case", unsorted, false, "A", -1, 0},
        {"unsorted skips placeholders", unsorted, false, "", -1, 0},
        {"unsorted case", unsorted, true, "B", 0, 0},
        {"sorted byte, first of three", bytes, false, "b", 1, 0},
        {"sorted byte absent", bytes, false, "bb", -1, 0},
        {"sorted case, first of three", names, true, "aDmIn", 0, 0},
        {"sorted case absent", names, true, "root", -1, 0},
        {"byte find on a case-sorted list", names, false, "guest", -1, QLIB_ERR_BAD_PARAMETER},
        {"case find on a byte-sorted list", bytes, true, "b", -1, QLIB_ERR_BAD_PARAMETER},
        {"no text", bytes, false, nullptr, -1, QLIB_ERR_BAD_PARAMETER},
        {"no text, case", names, true, nullptr, -1, QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        int found = c.caseFind ? QLIBCSzListCaseFind(c.list.get(), c.text)
                               : QLIBCSzListFind(c.list.get(), c.text);
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    // Equal texts go before the equal item the search met.
    EXPECT_EQ(Items(names.get()), Texts({"ADMIN", "admin", "Admin", "Guest", "guest"}));
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCSzListFind(nullptr, "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The result is the buffer size needed, not the length of the joined text. It counts a separator
// after every item, the last included, plus the terminator: "a,b,c," is 6 characters, so the
// result is 7 although the text has 5.
TEST(SzListJoin, JoinsWithTheSeparatorCutOffAtTheEnd)
{
    struct Case {
        const char *name;
        Texts items;
        const char *sep;
        int bufferSize;
        int result;
        const char *joined;
        int sizeAfter;
    };
    const Case cases[] = {
        {"three items", {"a", "b", "c"}, ",", 64, 7, "a,b,c", 64},
        {"long separator", {"abc"}, "--", 64, 6, "abc", 64},
        {"empty separator", {"ab", "c"}, "", 64, 4, "abc", 64},
        {"empty items", {"a", "", "b"}, ":", 64, 6, "a::b", 64},
        {"buffer grows to exactly the result", {"alpha", "beta"}, ", ", 2, 14, "alpha, beta", 14},
        {"buffer of the exact size stays", {"a", "b", "c"}, ",", 7, 7, "a,b,c", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        for (const std::string &item : c.items) {
            ASSERT_GE(QLIBCSzListPush(list.addr(), item.c_str()), 0);
        }
        // Heap memory, passed by address, because Join may replace it with a larger buffer. The
        // caller still owns whatever the pointer holds afterwards and frees it.
        char *buffer = static_cast<char *>(malloc(c.bufferSize));
        // Filling with a visible character makes any byte that Join leaves behind show up in the
        // check below.
        memset(buffer, '#', c.bufferSize);
        int size = c.bufferSize;
        EXPECT_EQ(QLIBCSzListJoin(list.get(), c.sep, &buffer, &size), c.result);
        EXPECT_STREQ(buffer, c.joined);
        EXPECT_EQ(size, c.sizeAfter);
        // The whole buffer is cleared.
        for (int i = static_cast<int>(strlen(c.joined)); i < size; ++i) {
            ASSERT_EQ(buffer[i], '\0') << i;
        }
        free(buffer);
    }
}

TEST(SzListJoin, PlaceholdersAreEmptyFieldsAndEmptyListsLeaveTheBuffer)
{
    List list;
    ASSERT_EQ(QLIBCSzListInsert(list.addr(), 2, "c"), 2);
    char *buffer = static_cast<char *>(malloc(16));
    strcpy(buffer, "untouched");
    int size = 16;
    // Two placeholders and "c" are written as ",,c,", 4 characters, and the terminator makes 5.
    EXPECT_EQ(QLIBCSzListJoin(list.get(), ",", &buffer, &size), 5);
    EXPECT_STREQ(buffer, ",,c");

    List empty;
    strcpy(buffer, "untouched");
    // With no items there is nothing to write, not even a terminator, so the old content stays. A
    // caller must look for the result 0 before reading the buffer.
    EXPECT_EQ(QLIBCSzListJoin(empty.get(), ",", &buffer, &size), 0);
    EXPECT_STREQ(buffer, "untouched");

    char *none = nullptr;
    int negative = -1;
    struct Case {
        const char *name;
        const QLIBSZLIST *list;
        const char *sep;
        char **ppBuf;
        int *pcbBuf;
    };
    const Case cases[] = {
        {"no list", nullptr, ",", &buffer, &size},
        {"no separator", list.get(), nullptr, &buffer, &size},
        {"no buffer address", list.get(), ",", nullptr, &size},
        {"unallocated buffer", list.get(), ",", &none, &size},
        {"no size", list.get(), ",", &buffer, nullptr},
        {"negative size", list.get(), ",", &buffer, &negative},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCSzListJoin(c.list, c.sep, c.ppBuf, c.pcbBuf), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    free(buffer);
}

namespace {

// One run of a union or intersection. The modes matter as much as the items, since they choose the
// comparison, the order of the result and its sort mode.
struct SetCase {
    const char *name;
    int firstMode;
    std::vector<const char *> first;
    int otherMode;
    std::vector<const char *> other;
    bool newList;
    Texts expected;
    int expectedMode;
};

// Shared by union and intersection, which have the same signature. Builds both lists, runs the
// operation, and checks that the other list is never changed and that the first changes only when
// no new list is asked for.
void RunSetCases(const std::vector<SetCase> &cases,
                 PQLIBSZLIST (*op)(PQLIBSZLIST *, const QLIBSZLIST *, int))
{
    for (const SetCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.newList ? ", new list" : ", in place"));
        List first;
        // Set before the pushes, so that the items are put in order as they arrive.
        QLIBCSzListSetSortMode(first.get(), c.firstMode);
        for (const char *item : c.first) {
            ASSERT_GE(QLIBCSzListPush(first.addr(), item), 0);
        }
        List other;
        QLIBCSzListSetSortMode(other.get(), c.otherMode);
        for (const char *item : c.other) {
            // "~" leaves a placeholder in the other list
            if (strcmp(item, "~") == 0) {
                // Inserting one past the end creates a placeholder at the end with "x" behind it,
                // and the pop takes the "x" away. This works for unsorted lists only, as sorted
                // ones ignore the index.
                ASSERT_GE(QLIBCSzListInsert(other.addr(), QLIBCSzListCount(other.get()) + 1, "x"),
                          0);
                QLIBCSzListPop(other.get());
            } else {
                ASSERT_GE(QLIBCSzListPush(other.addr(), item), 0);
            }
        }
        Texts firstBefore = Items(first.get());
        Texts otherBefore = Items(other.get());
        PQLIBSZLIST result = op(first.addr(), other.get(), c.newList ? QLIB_SZLIST_NEW_LIST : 0);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Items(result), c.expected);
        EXPECT_EQ(result->sortMode, unsigned(c.expectedMode));
        EXPECT_EQ(Items(other.get()), otherBefore);
        if (c.newList) {
            EXPECT_NE(result, first.get());
            EXPECT_EQ(Items(first.get()), firstBefore);
            // A new list belongs to the caller. The in-place result is the block that first
            // already owns, so freeing it here would free it twice.
            QLIBCSzListFree(result);
        } else {
            EXPECT_EQ(result, first.get());
        }
    }
}

constexpr int U = QLIB_SZLIST_UNSORTED;
constexpr int S = QLIB_SZLIST_SORTED;
constexpr int C = QLIB_SZLIST_CASE_SORTED;

}  // namespace

// Which list is sorted decides how equal items are found and in what order the result comes out.
// The table built in the loop holds the cases where working in place and making a new list give
// the same answer; most of those after it depend on that choice.
TEST(SzListOr, UnionByTheSortModesOfBothLists)
{
    std::vector<SetCase> cases;
    for (bool newList : {false, true}) {
        // Two sorted lists are merged, with equal items paired one to one: "a", "a", "c" and "a",
        // "c", "c" share one "a" and one "c", which leaves two of each. With two unsorted lists,
        // the other's items are checked against the first list's own items, so a text repeated in
        // the other, such as "c", is added twice.
        std::vector<SetCase> both = {
            {"both sorted",
             S,
             {"a", "c", "e"},
             S,
             {"b", "c", "d"},
             newList,
             {"a", "b", "c", "d", "e"},
             S},
            {"both sorted, duplicates pair up",
             S,
             {"a", "a", "c"},
             S,
             {"a", "c", "c"},
             newList,
             {"a", "a", "c", "c"},
             S},
            {"both case-sorted, first text stands",
             C,
             {"Alice", "bob"},
             C,
             {"ALICE", "Carol"},
             newList,
             {"Alice", "bob", "Carol"},
             C},
            {"both unsorted", U, {"b", "a"}, U, {"c", "a", "c"}, newList, {"b", "a", "c", "c"}, U},
            {"placeholders of the other are not added",
             U,
             {"a"},
             U,
             {"~", "~", "x"},
             newList,
             {"a", "x"},
             U},
        };
        cases.insert(cases.end(), both.begin(), both.end());
    }
    // In place, the missing items are inserted in order and the first list stays sorted; the
    // second "a" finds the one just added. As a new list, the missing items follow the first
    // list's items, and the result is marked unsorted.
    cases.push_back({"first sorted, other not",
                     S,
                     {"b", "d"},
                     U,
                     {"e", "a", "d", "a"},
                     false,
                     {"a", "b", "d", "e"},
                     S});
    cases.push_back({"first sorted, other not",
                     S,
                     {"b", "d"},
                     U,
                     {"e", "a", "d", "a"},
                     true,
                     {"b", "d", "e", "a"},
                     U});
    cases.push_back(
        {"first case-sorted, other not", C, {"Bob"}, U, {"bob", "al"}, false, {"al", "Bob"}, C});
    // When only the other list is sorted, its items all go in and the first list's duplicates give
    // way. In place, "b" is dropped from "z", "b", "y" and the other's items are appended. A new
    // list starts with the other's items, and "z" and "y" follow.
    cases.push_back({"other sorted, first not",
                     U,
                     {"z", "b", "y"},
                     S,
                     {"a", "b", "c"},
                     false,
                     {"z", "y", "a", "b", "c"},
                     U});
    cases.push_back({"other sorted, first not",
                     U,
                     {"z", "b", "y"},
                     S,
                     {"a", "b", "c"},
                     true,
                     {"a", "b", "c", "z", "y"},
                     U});
    // The duplicate is recognised by the other list's comparison, so "BOB" gives way to "bob" and
    // the spelling changes.
    cases.push_back(
        {"other case-sorted, first not", U, {"BOB", "x"}, C, {"bob"}, false, {"x", "bob"}, U});
    RunSetCases(cases, QLIBCSzListOr);
}

// The intersection follows the first list's order. Two sorted lists pair equal items one to one,
// so two "b" against one "b" leave one. Otherwise each item of the first is looked up in the other
// by itself, and both "x" survive against a single "x". If the other list is unsorted the lookup
// compares bytes, even when the first is case-sorted. An empty intersection is still a valid list,
// not a null result.
TEST(SzListAnd, IntersectionByTheSortModesOfBothLists)
{
    std::vector<SetCase> cases = {
        {"both sorted", S, {"a", "b", "b", "d"}, S, {"b", "d", "d", "e"}, false, {"b", "d"}, S},
        {"both sorted", S, {"a", "b", "b", "d"}, S, {"b", "d", "d", "e"}, true, {"b", "d"}, S},
        {"both case-sorted", C, {"admin", "Bob"}, C, {"ADMIN", "carol"}, false, {"admin"}, C},
        {"both case-sorted, new list takes the other's text",
         C,
         {"admin", "Bob"},
         C,
         {"ADMIN", "carol"},
         true,
         {"ADMIN"},
         C},
        {"only the other sorted",
         U,
         {"Bob", "x", "admin"},
         C,
         {"ADMIN", "bob"},
         false,
         {"Bob", "admin"},
         U},
        {"only the other sorted",
         U,
         {"Bob", "x", "admin"},
         C,
         {"ADMIN", "bob"},
         true,
         {"Bob", "admin"},
         U},
        {"other unsorted, first sorted", S, {"a", "b", "c"}, U, {"c", "a"}, false, {"a", "c"}, S},
        {"other unsorted, first sorted", S, {"a", "b", "c"}, U, {"c", "a"}, true, {"a", "c"}, U},
        {"other unsorted compares bytes", C, {"Admin"}, U, {"admin"}, false, {}, C},
        {"both unsorted", U, {"x", "y", "x"}, U, {"x", "~"}, false, {"x", "x"}, U},
        {"both unsorted", U, {"x", "y", "x"}, U, {"x", "~"}, true, {"x", "x"}, U},
    };
    RunSetCases(cases, QLIBCSzListAnd);
}

// Two sorted lists in different orders cannot be merged, so the pair is refused even though both
// hold the same single text. The checks apply in both modes, and the first list is left alone.
TEST(SzListOr, RefusesDifferentSortModesAndMissingLists)
{
    List bytes({"a"}, QLIB_SZLIST_SORTED);
    List names({"a"}, QLIB_SZLIST_CASE_SORTED);
    PQLIBSZLIST missing = nullptr;
    for (auto op : {QLIBCSzListOr, QLIBCSzListAnd}) {
        for (int mode : {0, QLIB_SZLIST_NEW_LIST}) {
            QLIBCErrSetCode(0);
            EXPECT_EQ(op(bytes.addr(), names.get(), mode), nullptr);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
            QLIBCErrSetCode(0);
            EXPECT_EQ(op(&missing, names.get(), mode), nullptr);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
            QLIBCErrSetCode(0);
            EXPECT_EQ(op(bytes.addr(), nullptr, mode), nullptr);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        }
    }
    EXPECT_EQ(Items(bytes.get()), Texts({"a"}));
}

// An in-place union may move the first list, so it takes the pointer's address, and the returned
// pointer equals the updated one. The result needs 792 bytes of text and 404 of offsets, which no
// longer fits in 1024 bytes with the header. Any copy of the old pointer is invalid afterwards.
TEST(SzListOr, UnionInPlaceGrowsAndUpdatesThePointer)
{
    List first({"a"}, QLIB_SZLIST_SORTED);
    List other;
    for (int i = 0; i < 100; ++i) {
        ASSERT_GE(QLIBCSzListPush(other.addr(), ("name-" + std::to_string(i)).c_str()), 0);
    }
    PQLIBSZLIST before = first.get();
    PQLIBSZLIST result = QLIBCSzListOr(first.addr(), other.get(), 0);
    EXPECT_EQ(result, first.get());
    EXPECT_NE(first.get(), before);
    EXPECT_EQ(QLIBCSzListCount(first.get()), 101);
    // Byte order puts "name-10" before "name-2". Ahead of "name-42" come "a", "name-0", 11 names
    // each starting with 1, 2 and 3, then "name-4", "name-40" and "name-41": 1 + 1 + 33 + 3 = 38.
    EXPECT_EQ(QLIBCSzListFind(first.get(), "name-42"), 38);  // after a, name-0..name-3x
    ExpectSound(first.get());
}
