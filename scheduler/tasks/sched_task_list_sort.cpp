/*
 * Sorts a linked task list by one field, chosen by key name or by row of the parameter table. The
 * name lookup finds the row and hands over to the row sort, which orders an array of pointers and
 * then relinks the records. No record is copied, but the caller's head pointer changes.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <syslog.h>
#include <vector>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_parm.h"

int KESTSchedTaskListSort(KEST_SCHED_TASK **pTaskList, const char *szKey, int order)
{
    QLIB_ARG_CHECK(((void *)0) != pTaskList, 0, -1);
    QLIB_ARG_CHECK(NULL != szKey, 0, -1);
    // An empty list succeeds whatever the key, and there is no record to build the table from.
    if (*pTaskList == nullptr) {
        return 0;
    }
    auto table = kest::scheduler::ParmTableFor(*pTaskList);
    for (int row = 0; row < kest::scheduler::kParmRows; ++row) {
        if (strcmp(table.rows[row].key, szKey) == 0) {
            return sched_task_list_sort_by_parm(pTaskList, row, order);
        }
    }
    return -1;
}

int sched_task_list_sort_by_parm(KEST_SCHED_TASK **pTaskList, int row, int order)
{
    QLIB_ARG_CHECK(((void *)0) != pTaskList, 0, -1);
    QLIB_ARG_CHECK(NULL != *pTaskList, 0, -1);
    QLIB_ARG_CHECK(0 <= row && row < kest::scheduler::kParmRows, row, -1);
    std::vector<KEST_SCHED_TASK *> tasks;
    for (KEST_SCHED_TASK *t = *pTaskList; t != nullptr; t = t->next) {
        tasks.push_back(t);
    }
    // The row's field sits at the same place in every record.
    const KEST_SCHED_PARM parm = kest::scheduler::ParmTableFor(tasks[0]).rows[row];
    const size_t offset =
        static_cast<size_t>(static_cast<char *>(parm.field) - reinterpret_cast<char *>(tasks[0]));
    auto field = [offset](KEST_SCHED_TASK *t) { return reinterpret_cast<char *>(t) + offset; };

    // Out of order is what a compare above 0 says of a task before another;
    // equal values keep their order.
    std::stable_sort(tasks.begin(), tasks.end(), [&](KEST_SCHED_TASK *a, KEST_SCHED_TASK *b) {
        return parm.compare(field(b), field(a)) > 0;
    });
    // Any order but 1 is descending. The reversal also turns equal values round: A=1, B=1, C=2
    // becomes C, B, A.
    if (order != 1) {
        std::reverse(tasks.begin(), tasks.end());
    }
    for (size_t i = 0; i + 1 < tasks.size(); ++i) {
        tasks[i]->next = tasks[i + 1];
    }
    // The new last task may have stood mid-list, and its old link would close a loop.
    tasks.back()->next = nullptr;
    *pTaskList = tasks.front();
    return 0;
}
