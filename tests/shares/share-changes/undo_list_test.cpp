// The undo list of a share change: what a failure takes back, and in which order.

#include <gtest/gtest.h>
#include <string>

#include "share-changes/undo_list.h"

using kest::shares::UndoList;

namespace {

TEST(UndoList, TakesBackNewestFirstAndOnlyOnce)
{
    std::string done;
    UndoList undo;
    undo.Push([&] { done += "a"; });
    size_t b = undo.Push([&] { done += "b"; });
    undo.Push([&] { done += "c"; });
    size_t d = undo.Push([&] { done += "d"; });
    // A later step takes over b's restore in b's place; d no longer applies.
    undo.Replace(b, [&] { done += "B"; });
    undo.Drop(d);
    undo.Unwind();
    EXPECT_EQ(done, "cBa");
    undo.Unwind();
    EXPECT_EQ(done, "cBa");
}

TEST(UndoList, ACommittedChangeUndoesNothingLaterStepsLeave)
{
    std::string done;
    UndoList undo;
    undo.Push([&] { done += "a"; });
    undo.Commit();
    size_t later = undo.Push([&] { done += "b"; });
    EXPECT_EQ(later, UndoList::kNone);
    undo.Replace(later, [&] { done += "c"; });
    undo.Drop(later);
    undo.Unwind();
    EXPECT_EQ(done, "");
}

}  // namespace
