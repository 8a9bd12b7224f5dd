// Random operation sequences on string lists, checked against standard
// containers after every step.

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qlib_szlist.h"
#include "qlib_unicode.h"
#include "szlist_support.h"

using kest::test::ExpectSound;
using kest::test::IsPlaceholder;
using kest::test::Items;
using kest::test::List;
using Texts = std::vector<std::string>;

namespace {

// Mostly short texts from a small alphabet (so that equal texts occur), now
// and then one long enough to force the block to grow.
std::string RandomText(std::mt19937 &rng, const std::vector<std::string> &alphabet)
{
    // One text in eight has at least 100 bytes, the others 1 to 4. The length is a minimum, since
    // a two-byte letter may overshoot it by one, and it is never 0, so a generated text always
    // differs from a placeholder's "".
    size_t length = rng() % 8 == 0 ? 100 + rng() % 500 : 1 + rng() % 4;
    std::string text;
    while (text.size() < length) {
        text += alphabet[rng() % alphabet.size()];
    }
    return text;
}

const std::vector<std::string> kAscii = {"a", "b", "c", "A", "B", "x", "-", "0"};
// Holds letters of two bytes in UTF-8 and upper and lower case pairs, so that the case-insensitive
// order has something to decide.
const std::vector<std::string> kNames = {"a", "b", "A", "B", "é", "É", "ß", "SS", "z"};

}  // namespace

// The model keeps placeholders as nullopt, because through Items() they look the same as empty
// texts. Each step applies one operation to both sides and then compares all items.
TEST(SzListProperty, UnsortedListMatchesAVector)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        List list;
        std::vector<std::optional<std::string>> model;  // nullopt: a placeholder
        int moves = 0;
        for (int step = 0; step < 2500; ++step) {
            PQLIBSZLIST before = list.get();
            int count = static_cast<int>(model.size());
            std::string text = RandomText(rng, kAscii);
            switch (rng() % 10) {
            case 0:
            case 1: {
                // Up to three positions past the end are allowed. With 2 items and index 4 the
                // list must fill 2 and 3 with placeholders and put the text at 4; resize() does
                // the same to the model.
                int index = static_cast<int>(rng() % (count + 4));
                ASSERT_EQ(QLIBCSzListInsert(list.addr(), index, text.c_str()), index);
                if (index >= count) {
                    model.resize(index);
                    model.push_back(text);
                } else {
                    model.insert(model.begin() + index, text);
                }
                break;
            }
            case 2:
                ASSERT_EQ(QLIBCSzListPush(list.addr(), text.c_str()), count);
                model.push_back(text);
                break;
            case 3:
                ASSERT_EQ(QLIBCSzListUnshift(list.addr(), text.c_str()), 0);
                model.insert(model.begin(), text);
                break;
            case 4:
            case 5: {
                if (count == 0) {
                    break;
                }
                int index = static_cast<int>(rng() % count);
                // Half of the removals go by index, the rest through pop for an odd index and
                // shift for an even one. The comma expressions set index to the end that is really
                // removed, so the check and the erase below hit the same item.
                const char *removed = rng() % 2   ? QLIBCSzListRemove(list.get(), index)
                                      : index % 2 ? (index = count - 1, QLIBCSzListPop(list.get()))
                                                  : (index = 0, QLIBCSzListShift(list.get()));
                ASSERT_NE(removed, nullptr);
                // A removed placeholder comes back as an empty text, not as null; null would mean
                // that nothing was removed.
                EXPECT_EQ(removed, model[index].value_or(""));
                model.erase(model.begin() + index);
                break;
            }
            case 6: {
                if (count == 0) {
                    break;
                }
                int index = static_cast<int>(rng() % count);
                ASSERT_EQ(QLIBCSzListSet(list.addr(), index, text.c_str()), index);
                model[index] = text;
                break;
            }
            case 7: {
                // A search text is never equal to nullopt, so placeholders are skipped, and among
                // equal texts the first index counts.
                auto found = std::find(model.begin(), model.end(), std::optional(text));
                int expected = found == model.end() ? -1 : static_cast<int>(found - model.begin());
                EXPECT_EQ(QLIBCSzListFind(list.get(), text.c_str()), expected);
                break;
            }
            case 8:
                // Compacting drops placeholders and leaves the order of the real items alone.
                // Clearing is kept rare, so that the list gets long enough to move.
                if (rng() % 4 == 0) {
                    QLIBCSzListCompact(list.get());
                    model.erase(std::remove(model.begin(), model.end(), std::nullopt), model.end());
                } else if (rng() % 20 == 0) {
                    QLIBCSzListClear(list.get());
                    model.clear();
                }
                break;
            default: {
                if (count == 0) {
                    break;
                }
                std::string joined;
                for (const auto &item : model) {
                    joined += item.value_or("") + "|";
                }
                joined.pop_back();
                // Eight bytes are soon too few, so the call must be able to replace the buffer and
                // takes the addresses of both variables. Its result is the joined length plus 2:
                // "a" and "bc" give "a|bc" and 6. The buffer stays with the caller, who frees it.
                int size = 8;
                char *buffer = static_cast<char *>(malloc(size));
                EXPECT_EQ(QLIBCSzListJoin(list.get(), "|", &buffer, &size),
                          static_cast<int>(joined.size()) + 2);
                EXPECT_EQ(buffer, joined);
                free(buffer);
            }
            }
            moves += list.get() != before;
            Texts expected;
            for (size_t i = 0; i < model.size(); ++i) {
                expected.push_back(model[i].value_or(""));
                // Compared apart from the texts, since a placeholder that turned into a real empty
                // item would pass the check below.
                ASSERT_EQ(IsPlaceholder(list.get(), static_cast<int>(i)), !model[i].has_value())
                    << "step " << step << " item " << i;
            }
            ASSERT_EQ(Items(list.get()), expected) << "step " << step;
        }
        EXPECT_GE(moves, 4);
    }
}

TEST(SzListProperty, ByteSortedListMatchesAMultiset)
{
    for (unsigned seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        List list;
        QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_SORTED);
        std::multiset<std::string> model;
        int moves = 0;
        for (int step = 0; step < 1500; ++step) {
            PQLIBSZLIST before = list.get();
            std::string text = RandomText(rng, kAscii);
            // A snapshot from before the operation: index still refers to it after the model has
            // changed. firstIndexOf reads the model at the time of its call instead.
            Texts sorted(model.begin(), model.end());
            auto firstIndexOf = [&](const std::string &t) {
                Texts now(model.begin(), model.end());
                auto at = std::lower_bound(now.begin(), now.end(), t);
                return at != now.end() && *at == t ? static_cast<int>(at - now.begin()) : -1;
            };
            switch (rng() % 5) {
            case 0:
            case 1: {
                // A sorted list picks the position itself, so any index must be accepted without
                // effect on the order.
                int ignored = static_cast<int>(rng() % 5);
                int index = QLIBCSzListInsert(list.addr(), ignored, text.c_str());
                ASSERT_GE(index, 0);
                model.insert(text);
                // With duplicates the returned index may be that of any equal item, so only the
                // text found there is checked.
                EXPECT_EQ(Items(list.get())[index], text);
                break;
            }
            case 2:
                if (!model.empty()) {
                    int index = static_cast<int>(rng() % model.size());
                    ASSERT_NE(QLIBCSzListRemove(list.get(), index), nullptr);
                    // Erasing through find() takes out one copy; erasing by value would drop all
                    // equal texts.
                    model.erase(model.find(sorted[index]));
                }
                break;
            case 3:
                if (!model.empty()) {
                    int index = static_cast<int>(rng() % model.size());
                    // In a sorted list a set takes out the old item and files the new text where
                    // it belongs, so the result can differ from index. The model is updated first,
                    // because the expected index is the one after the change.
                    model.erase(model.find(sorted[index]));
                    model.insert(text);
                    EXPECT_EQ(QLIBCSzListSet(list.addr(), index, text.c_str()), firstIndexOf(text));
                }
                break;
            default: {
                bool present = rng() % 2 && !sorted.empty();
                std::string probe = present ? sorted[rng() % sorted.size()] : text;
                EXPECT_EQ(QLIBCSzListFind(list.get(), probe.c_str()), firstIndexOf(probe));
            }
            }
            moves += list.get() != before;
            ASSERT_EQ(Items(list.get()), Texts(model.begin(), model.end())) << "step " << step;
        }
        EXPECT_GE(moves, 3);
    }
}

// Texts that compare equal without being identical have no fixed order between them. The test
// therefore checks the contents as a multiset and the order through neighbouring pairs, and
// doesn't demand one exact sequence.
TEST(SzListProperty, CaseSortedListStaysInCollationOrder)
{
    std::mt19937 rng(21);
    List list;
    QLIBCSzListSetSortMode(list.get(), QLIB_SZLIST_CASE_SORTED);
    std::multiset<std::string> model;
    for (int step = 0; step < 400; ++step) {
        std::string text = RandomText(rng, kNames).substr(0, 12);
        if (rng() % 3 == 0 && !model.empty()) {
            int index = static_cast<int>(rng() % model.size());
            // Copied into a string at once, so that the text no longer depends on the list's
            // memory.
            std::string removed = QLIBCSzListRemove(list.get(), index);
            model.erase(model.find(removed));
        } else {
            ASSERT_GE(QLIBCSzListPush(list.addr(), text.c_str()), 0);
            model.insert(text);
        }
        Texts items = Items(list.get());
        ASSERT_EQ(std::multiset<std::string>(items.begin(), items.end()), model);
        for (size_t i = 1; i < items.size(); ++i) {
            ASSERT_LE(QLIBCUnicodeUTF8StrCaseCmp(items[i - 1].c_str(), items[i].c_str()), 0)
                << items[i - 1] << " before " << items[i];
        }
        // The text is looked up even in steps that removed something, so absent texts occur too.
        // Among items equal but for case the first index is expected.
        int found = QLIBCSzListCaseFind(list.get(), text.c_str());
        auto firstEqual = std::find_if(items.begin(), items.end(), [&](const std::string &item) {
            return QLIBCUnicodeUTF8StrCaseCmp(item.c_str(), text.c_str()) == 0;
        });
        int expected =
            firstEqual == items.end() ? -1 : static_cast<int>(firstEqual - items.begin());
        EXPECT_EQ(found, expected);
    }
}

// Duplicates count: a union keeps the larger number of copies and an intersection the smaller.
// From a, a, b and a, b, b come a, a, b, b and a, b.
TEST(SzListProperty, SortedUnionAndIntersectionAreMultisetOperations)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        Texts a;
        Texts b;
        for (unsigned n = rng() % 30; n > 0; --n) {
            // Cut to two letters out of three, there are only 12 different texts, so duplicates
            // and common items are frequent. A list may also be empty.
            a.push_back(RandomText(rng, {"a", "b", "c"}).substr(0, 2));
        }
        for (unsigned n = rng() % 30; n > 0; --n) {
            b.push_back(RandomText(rng, {"a", "b", "c"}).substr(0, 2));
        }
        // The standard set algorithms need sorted input, and the sorted vectors also serve as the
        // expected list contents below.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        Texts both;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        Texts common;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));

        for (bool newList : {false, true}) {
            for (bool isUnion : {true, false}) {
                // Built anew for each of the four combinations, because the mode without a new
                // list changes the first list.
                List first;
                List other;
                QLIBCSzListSetSortMode(first.get(), QLIB_SZLIST_SORTED);
                QLIBCSzListSetSortMode(other.get(), QLIB_SZLIST_SORTED);
                // Pushed in reverse: the lists sort themselves.
                for (auto it = a.rbegin(); it != a.rend(); ++it) {
                    ASSERT_GE(QLIBCSzListPush(first.addr(), it->c_str()), 0);
                }
                for (auto it = b.rbegin(); it != b.rend(); ++it) {
                    ASSERT_GE(QLIBCSzListPush(other.addr(), it->c_str()), 0);
                }
                int mode = newList ? QLIB_SZLIST_NEW_LIST : 0;
                PQLIBSZLIST result = isUnion ? QLIBCSzListOr(first.addr(), other.get(), mode)
                                             : QLIBCSzListAnd(first.addr(), other.get(), mode);
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(Items(result), isUnion ? both : common);
                EXPECT_EQ(Items(other.get()), b);
                // Only a new list has to be freed here, and then the first must be unchanged.
                // Otherwise the result belongs to first, whose destructor releases it; freeing it
                // here would do so twice.
                if (newList) {
                    EXPECT_EQ(Items(first.get()), a);
                    QLIBCSzListFree(result);
                }
            }
        }
    }
}
