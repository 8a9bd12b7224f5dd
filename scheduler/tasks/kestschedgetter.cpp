// The getters declared in kestschedgetter.h; their argument checks are
// logged under that header's name, as callers know them.

#include <cstdio>

#include "kestsched.h"
#include "qlib_err.h"

namespace {

constexpr const char *kHeader = "kestschedgetter.h";

// Checks the output pointer first and then the task, so only the first null one is reported. It is
// a template because the getters write to signed and unsigned outputs. The output itself is never
// touched here.
template <typename V>
bool ArgsGiven(const V *pVal, const KEST_SCHED_TASK *pTask)
{
    if (pVal == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "((void *)0) != pVal", 0);
        return false;
    }
    if (pTask == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "NULL != pTask", 0);
        return false;
    }
    return true;
}

// Copies the member that the pointer to member selects. T is deduced from both pVal and the field,
// so a getter whose output type differs from its field's does not compile. When a check fails,
// *pVal keeps its old value.
template <typename T>
int GetNumber(T *pVal, const KEST_SCHED_TASK *pTask, T KEST_SCHED_TASK::*field)
{
    if (!ArgsGiven(pVal, pTask)) {
        return -1;
    }
    *pVal = pTask->*field;
    return 0;
}

// Whether a field holds exactly `expected`: flags (1), state and type.
int Test(int *pVal, const KEST_SCHED_TASK *pTask, int32_t KEST_SCHED_TASK::*field, int32_t expected)
{
    // The return value tells only whether the arguments were usable. The answer is in *pVal, so a
    // "no" is a return of 0 with *pVal 0.
    if (!ArgsGiven(pVal, pTask)) {
        return -1;
    }
    *pVal = pTask->*field == expected ? 1 : 0;
    return 0;
}

// Only a stored 1 counts as set: a field holding 2 or -1 gives 0.
int GetFlag(int *pVal, const KEST_SCHED_TASK *pTask, int32_t KEST_SCHED_TASK::*field)
{
    return Test(pVal, pTask, field, 1);
}

// N is deduced from the member's array size, so each text field brings its own bound and none has
// to be passed by hand.
template <size_t N>
int GetText(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask,
            const char (KEST_SCHED_TASK::*field)[N])
{
    if (szBuf == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "((void *)0) != szBuf", 0);
        return -1;
    }
    // Must come before the cast to size_t below, where -1 would turn into a huge size.
    if (cbBuf <= 0) {
        QLIBCErrArgument(kHeader, __LINE__, "0 < cbBuf", cbBuf);
        return -1;
    }
    if (pTask == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "NULL != pTask", 0);
        return -1;
    }
    // The precision keeps the read within the array even if the field holds no NUL. The output
    // always ends in a NUL and is cut to fit without an error: "backup" into a buffer of 4 gives
    // "bac" and a return of 0.
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(N - 1), pTask->*field);
    return 0;
}

}  // namespace

using T = KEST_SCHED_TASK;

// The getters that go through GetNumber hand out the field as stored, with no check of its range.
int KESTSchedTaskGetBackend(int32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::backend);
}
int KESTSchedTaskGetId(int32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::id);
}
// There is no flag for this: a task is new as long as its id is KEST_SCHED_ID_NEW.
int KESTSchedTaskIsNew(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::id, KEST_SCHED_ID_NEW);
}
int KESTSchedTaskGetOwner(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::owner);
}
// Year, month and day are fetched by separate calls, and none checks that together they make a
// real date.
int KESTSchedTaskGetStartYear(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::startYear);
}
int KESTSchedTaskGetStartMonth(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::startMonth);
}
int KESTSchedTaskGetStartDay(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::startDay);
}
int KESTSchedTaskGetRunHour(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::runHour);
}
int KESTSchedTaskGetRunMin(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::runMin);
}
int KESTSchedTaskGetRepeatHour(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::repeatHour);
}
int KESTSchedTaskGetLastWorkHour(uint32_t *pVal, const T *pTask)
{
    return GetNumber(pVal, pTask, &T::lastWorkHour);
}

// The getters that go through GetFlag write only 0 or 1, whatever number the field holds.
int KESTSchedTaskGetSimpleEditForm(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fSimpleEditForm);
}
int KESTSchedTaskGetListable(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fListable);
}
int KESTSchedTaskGetCanEditName(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanEditName);
}
int KESTSchedTaskGetCanEditOwner(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanEditOwner);
}
int KESTSchedTaskGetCanRunAppSameTime(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanRunAppSameTime);
}
int KESTSchedTaskGetCanRunTaskSameTime(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanRunTaskSameTime);
}
int KESTSchedTaskGetCanRunFromUI(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanRunFromUI);
}
int KESTSchedTaskGetCanDeleteFromUI(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanDeleteFromUI);
}
int KESTSchedTaskGetCanEditFromUI(int *pVal, const T *pTask)
{
    return GetFlag(pVal, pTask, &T::fCanEditFromUI);
}

// A 0 here says only that the state is some other one, not which.
int KESTSchedTaskIsEnabled(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::state, KEST_SCHED_STATE_ENABLED);
}

// The type tests all compare the same field, each with its own constant. A type that matches none
// of them gives 0 from each, so a caller should allow for that case.
int KESTSchedTaskIsTypeOnce(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::type, KEST_SCHED_TYPE_ONCE);
}
int KESTSchedTaskIsTypeDaily(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::type, KEST_SCHED_TYPE_DAILY);
}
int KESTSchedTaskIsTypeWeekly(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::type, KEST_SCHED_TYPE_WEEKLY);
}
int KESTSchedTaskIsTypeMonthly(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::type, KEST_SCHED_TYPE_MONTHLY);
}
int KESTSchedTaskIsTypeYearly(int *pVal, const T *pTask)
{
    return Test(pVal, pTask, &T::type, KEST_SCHED_TYPE_YEARLY);
}

// The text getters fill the caller's buffer with a copy, which stays usable after the task
// changes. cbBuf counts the closing NUL.
int KESTSchedTaskGetName(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szName);
}
int KESTSchedTaskGetEditForm(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szEditForm);
}
int KESTSchedTaskGetEditDialog(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szEditDialog);
}
int KESTSchedTaskGetApp(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szApp);
}
int KESTSchedTaskGetAppName(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szAppName);
}
int KESTSchedTaskGetAppArgs(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szAppArgs);
}
int KESTSchedTaskGetAction(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szAction);
}
// The text comes out as stored; nothing here parses it into days.
int KESTSchedTaskGetWeek(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szWeek);
}
int KESTSchedTaskGetCmd(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szCmd);
}
// Nothing is worked out at the time of the call: the result is as recent as the text last put into
// the task.
int KESTSchedTaskGetNextTriggerTime(char *szBuf, int cbBuf, const T *pTask)
{
    return GetText(szBuf, cbBuf, pTask, &T::szNextTriggerTime);
}
