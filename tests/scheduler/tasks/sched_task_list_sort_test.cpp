// Task lists sorted in place by any key of the parameter table.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kestsched.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"

namespace {

using kest::test::NewTask;

// A list of tasks in the given order, freed at the end.
class List {
public:
    // Braces select this constructor, so List one{42} is a list with a single task whose id is 42.
    List(std::initializer_list<int32_t> ids) : List(std::vector<int32_t>(ids)) {}
    explicit List(const std::vector<int32_t> &ids)
    {
        // end is the pointer that the next task goes into: first the head, then the next field of
        // the task just added. That keeps the given order and needs no special case for the first
        // task.
        KEST_SCHED_TASK **end = &head_;
        for (int32_t id : ids) {
            *end = NewTask().release();
            (*end)->id = id;
            snprintf((*end)->szName, sizeof(*end)->szName, "task %d", id);
            end = &(*end)->next;
        }
    }
    // Frees from the current head. Sorting changes the head in place through addr(), so the whole
    // list is still reached after a sort.
    ~List() { KESTSchedTaskListFree(&head_); }
    // A copy would share the tasks and free them a second time.
    List(const List &) = delete;
    List &operator=(const List &) = delete;

    KEST_SCHED_TASK **addr() { return &head_; }
    // Finds a task by id wherever sorting has put it. The tests use the result without a null
    // check, so they must ask for ids that are in the list.
    KEST_SCHED_TASK *find(int32_t id) const
    {
        for (KEST_SCHED_TASK *t = head_; t != nullptr; t = t->next) {
            if (t->id == id) {
                return t;
            }
        }
        return nullptr;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const KEST_SCHED_TASK *t = head_; t != nullptr; t = t->next) {
            ids.push_back(t->id);
        }
        return ids;
    }

private:
    KEST_SCHED_TASK *head_ = nullptr;
};

using Ids = std::vector<int32_t>;

TEST(TaskListSort, ByIdUpAndDown)
{
    // Only 1 sorts upwards; 0, 2 and -1 all sort downwards.
    for (int order : {1, 0, 2, -1}) {
        List list{7, 3, 5};
        ASSERT_EQ(KESTSchedTaskListSort(list.addr(), "id", order), 0);
        EXPECT_EQ(list.Ids(), order == 1 ? (Ids{3, 5, 7}) : (Ids{7, 5, 3})) << order;
    }
}

TEST(TaskListSort, EachKindOfFieldComparesAsItsKind)
{
    // fill receives each task with its id as i, and ascending holds the ids in the order expected
    // after sorting upwards by key.
    const struct {
        const char *key;
        void (*fill)(KEST_SCHED_TASK *t, int i);
        Ids ascending;
    } cases[] = {
        // byte order: "10" before "9"
        {"name",
         [](KEST_SCHED_TASK *t, int i) {
             // Task 3 holds "Task 1", which is a prefix of "Task 10" and so comes before it; "Task
             // 9" comes last because '9' is greater than '1'.
             strcpy(t->szName, i == 1 ? "Task 9" : i == 2 ? "Task 10" : "Task 1");
         },
         {3, 2, 1}},
        // unsigned: 4000000000 is the largest, not a negative number
        {"owner",
         [](KEST_SCHED_TASK *t, int i) { t->owner = i == 1   ? 4000000000u
                                                    : i == 2 ? 0u
                                                             : 1026u; },
         {2, 3, 1}},
        {"backend",
         [](KEST_SCHED_TASK *t, int i) { t->backend = i == 1   ? -2
                                                      : i == 2 ? -3
                                                               : 5; },
         {2, 1, 3}},
        {"type",
         [](KEST_SCHED_TASK *t, int i) {
             t->type = i == 1   ? KEST_SCHED_TYPE_YEARLY
                       : i == 2 ? KEST_SCHED_TYPE_ONCE
                                : KEST_SCHED_TYPE_WEEKLY;
         },
         {2, 3, 1}},
        {"next trigger time",
         [](KEST_SCHED_TASK *t, int i) {
             // The times compare as text. Year first and fixed width make that the order of time,
             // and "N/A" lands after the dates because letters follow digits in ASCII.
             strcpy(t->szNextTriggerTime, i == 1   ? "N/A"
                                          : i == 2 ? "2024-07-22 22:05"
                                                   : "2024-07-17 03:30");
         },
         {3, 2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        List list{1, 2, 3};
        for (int32_t id : {1, 2, 3}) {
            c.fill(list.find(id), id);
        }
        ASSERT_EQ(KESTSchedTaskListSort(list.addr(), c.key, 1), 0);
        EXPECT_EQ(list.Ids(), c.ascending);
    }
}

TEST(TaskListSort, EqualValuesKeepTheirOrderUpAndSwapItDown)
{
    // The owners are 9, 5, 5 and 1 in list order. Upwards that gives 3, 1, 2, 4, with 1 still
    // before 2.
    List list{4, 1, 2, 3};
    list.find(1)->owner = 5;
    list.find(2)->owner = 5;
    list.find(3)->owner = 1;
    list.find(4)->owner = 9;
    ASSERT_EQ(KESTSchedTaskListSort(list.addr(), "owner", 1), 0);
    EXPECT_EQ(list.Ids(), (Ids{3, 1, 2, 4}));
    // Starts from the sorted list 3, 1, 2, 4 and expects its exact mirror image, so the equal
    // tasks 1 and 2 change places. A stable sort with only the comparison turned round would keep
    // 1 before 2 and fail here.
    ASSERT_EQ(KESTSchedTaskListSort(list.addr(), "owner", 0), 0);
    EXPECT_EQ(list.Ids(), (Ids{4, 2, 1, 3}));
}

// Long enough that a sort which is not stable shows it; in reverse, as a
// backend's list comes.
TEST(TaskListSort, AHundredTasksInReverseKeepTheOrderOfEqualValues)
{
    std::vector<int32_t> reversed;
    for (int32_t id = 100; id >= 1; --id) {
        reversed.push_back(id);
    }
    List list(reversed);
    for (int32_t id : reversed) {
        // Spreads the hundred tasks over three owners, 33 or 34 tasks each, so there are long runs
        // of equal values.
        list.find(id)->owner = static_cast<uint32_t>(id % 3);
    }
    Ids expected;
    // Picks the ids owner by owner in list order, which is what a stable sort must yield: 99, 96
    // down to 3, then 100, 97 down to 1, then 98 down to 2.
    for (uint32_t owner : {0u, 1u, 2u}) {
        for (int32_t id : reversed) {
            if (static_cast<uint32_t>(id % 3) == owner) {
                expected.push_back(id);
            }
        }
    }
    ASSERT_EQ(KESTSchedTaskListSort(list.addr(), "owner", 1), 0);
    EXPECT_EQ(list.Ids(), expected);
    ASSERT_EQ(KESTSchedTaskListSort(list.addr(), "id", 1), 0);
    EXPECT_EQ(list.Ids().front(), 1);
    EXPECT_EQ(list.Ids().back(), 100);
}

TEST(TaskListSort, ShortListsAndUnknownKeys)
{
    List one{42};
    // Keeps the pointer itself, to show that the same task is still the head and not a copy with
    // the same id.
    KEST_SCHED_TASK *only = *one.addr();
    ASSERT_EQ(KESTSchedTaskListSort(one.addr(), "id", 0), 0);
    EXPECT_EQ(*one.addr(), only);
    EXPECT_EQ(only->next, nullptr);

    KEST_SCHED_TASK *empty = nullptr;
    EXPECT_EQ(KESTSchedTaskListSort(&empty, "id", 1), 0);
    EXPECT_EQ(empty, nullptr);

    List list{7, 3, 5};
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskListSort(list.addr(), "no such key", 1), -1);
    // An unknown key is told by the return value alone, and the list stays in its order.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NONE);
    EXPECT_EQ(list.Ids(), (Ids{7, 3, 5}));

    EXPECT_EQ(KESTSchedTaskListSort(nullptr, "id", 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSchedTaskListSort(list.addr(), nullptr, 1), -1);
    // The sort by row number refuses an empty list, whereas the sort by key above accepts one and
    // returns 0.
    EXPECT_EQ(sched_task_list_sort_by_parm(&empty, 0, 1), -1);
    // Row 31 lies outside the table; a table that grows needs a higher number here.
    EXPECT_EQ(sched_task_list_sort_by_parm(list.addr(), 31, 1), -1);
    ASSERT_EQ(sched_task_list_sort_by_parm(list.addr(), 0, 1), 0);  // row 0 is the id
    EXPECT_EQ(list.Ids(), (Ids{3, 5, 7}));
}

}  // namespace
