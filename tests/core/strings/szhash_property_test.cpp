// Random operation sequences on string hashes, checked against std::map after
// every step.

#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "szlist_support.h"

using kest::test::Items;
using kest::test::List;

namespace {

// The ASSERT macros return from this helper only, so a caller that must stop on a mismatch has to
// ask HasFatalFailure() afterwards.
void ExpectMatches(const QLIBSZHASH *hash, const std::map<std::string, std::string> &model)
{
    ASSERT_EQ(QLIBCSzHashCount(hash), static_cast<int>(model.size()));
    // Arena bookkeeping: used + free = arena.
    ASSERT_EQ(hash->cbFree + (hash->offNext - (20 + 8 * hash->nSlot)), hash->cbArena);
    for (const auto &[key, value] : model) {
        const char *found = QLIBCSzHashGetValue(hash, key.c_str());
        ASSERT_NE(found, nullptr) << key;
        ASSERT_EQ(found, value) << key;
    }
    List keys;
    ASSERT_EQ(QLIBCSzHashEnumKey(hash, keys.addr()), static_cast<int>(model.size()));
    auto listed = Items(keys.get());
    // A key listed twice would shrink the set, so equal sizes prove there are no duplicates. Order
    // is not compared: the map sorts by key, the hash lists by slot.
    std::set<std::string> unique(listed.begin(), listed.end());
    ASSERT_EQ(unique.size(), listed.size());
    std::set<std::string> expected;
    for (const auto &pair : model) {
        expected.insert(pair.first);
    }
    ASSERT_EQ(unique, expected);
}

// Counts the slots no pair has used yet. Texts lie behind the header and the slots, so the offsets
// of a pair are never 0. A removed slot is not counted either, which is how a table with at most
// 20 live keys in 31 slots can reach a count of 0.
int EmptySlots(const QLIBSZHASH *hash)
{
    const auto *slots = reinterpret_cast<const QLIBSZHASHSLOT *>(hash + 1);
    int empty = 0;
    for (uint32_t i = 0; i < hash->nSlot; ++i) {
        empty += slots[i].offKey == 0 && slots[i].offValue == 0;
    }
    return empty;
}

}  // namespace

TEST(SzHashProperty, MatchesAMapThroughGrowthAndChurn)
{
    struct Case {
        const char *name;
        unsigned keys;   // distinct keys in play
        size_t maxLive;  // at most this many keys at once
        int steps;
        int minMoves;
    };
    // 20 live keys at most never leave fewer than a quarter of 31 slots free,
    // so that table keeps its slots and ends up with removed slots everywhere;
    // 600 keys force slot growth several times.
    const Case cases[] = {{"churn in 31 slots", 300, 20, 4000, 1}, {"growth", 600, 600, 4000, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with the key count makes each case repeat the same sequence on every run, so a
        // reported step can be reproduced.
        std::mt19937 rng(c.keys);
        PQLIBSZHASH hash = QLIBCSzHashAlloc(0);
        std::map<std::string, std::string> model;
        int moves = 0;
        bool noEmptySlot = false;
        for (int step = 0; step < c.steps; ++step) {
            std::string key = "key" + std::to_string(rng() % c.keys);
            if (c.maxLive > 100 && rng() % 16 == 0) {
                key += std::string(rng() % 40, 'k');
            }
            PQLIBSZHASH before = hash;
            unsigned op = rng() % 20;
            // At the limit a set turns into the removal of a random live key: with 20 keys, op 5
            // becomes 12 and takes the branch below. The model therefore never exceeds maxLive.
            if (model.size() >= c.maxLive && op < 12) {
                key = std::next(model.begin(), rng() % model.size())->first;
                op = 12;
            }
            if (op < 12) {
                std::string value(rng() % 5 == 0 ? rng() % 300 : rng() % 12, 'a' + step % 26);
                // The address is passed because growth replaces the block; the returned slot
                // counts in the block that hash points to after the call.
                int slot = QLIBCSzHashSetValue(&hash, key.c_str(), value.c_str());
                ASSERT_GE(slot, 0);
                ASSERT_STREQ(QLIBCSzHashSlotKey(hash, slot), key.c_str());
                model[key] = value;
            } else if (op < 18) {
                const char *removed = QLIBCSzHashRemoveKey(hash, key.c_str());
                auto it = model.find(key);
                if (it == model.end()) {
                    ASSERT_EQ(removed, nullptr);
                } else {
                    ASSERT_NE(removed, nullptr);
                    ASSERT_EQ(removed, it->second);
                    model.erase(it);
                }
            } else if (op < 19) {
                // Keys in the model start with "key", so this prefixed one can't be present.
                EXPECT_EQ(QLIBCSzHashGetValue(hash, ("absent" + key).c_str()), nullptr);
            } else if (rng() % 10 == 0) {
                QLIBCSzHashClear(hash);
                model.clear();
            }
            moves += hash != before;
            // Sticky on purpose: a later clear or move must not hide that the table once ran out
            // of empty slots.
            noEmptySlot = noEmptySlot || EmptySlots(hash) == 0;
            // Every move is checked; between moves a sample of steps.
            if (hash != before || step % 4 == 0 || step == c.steps - 1) {
                ExpectMatches(hash, model);
            }
            // A fatal failure in ExpectMatches has only ended that helper. Leaving the loop here
            // still reaches the free below.
            if (HasFatalFailure()) {
                ADD_FAILURE() << "step " << step;
                break;
            }
        }
        EXPECT_GE(moves, c.minMoves);
        if (c.maxLive == 20) {
            EXPECT_EQ(hash->nSlot, 31u);
            // Probes then run all the way round the table.
            EXPECT_TRUE(noEmptySlot);
        }
        QLIBCSzHashFree(hash);
    }
}
