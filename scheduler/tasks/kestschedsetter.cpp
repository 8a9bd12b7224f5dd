// The setters declared in kestschedsetter.h; their argument checks are
// logged under that header's name, as callers know them.

#include <cstdio>

#include "kestsched.h"
#include "qlib_err.h"

namespace {

constexpr const char *kHeader = "kestschedsetter.h";

// The line comes from the caller, so the logged position is that of the check in SetNumber and not
// of this helper.
bool TaskGiven(const KEST_SCHED_TASK *pTask, int line)
{
    if (pTask == nullptr) {
        QLIBCErrArgument(kHeader, line, "((void *)0) != pTask", 0);
        return false;
    }
    return true;
}

// Writes through a pointer to member, so one body serves both the int32_t and the uint32_t fields.
// T is deduced from the field and from the value, so the two must have the same type or the call
// does not compile. The value's range is not checked: a run hour of 30 is stored as it is and
// returns 0. With a null task nothing is written and the result is -1.
template <typename T>
int SetNumber(KEST_SCHED_TASK *pTask, T KEST_SCHED_TASK::*field, T value)
{
    if (!TaskGiven(pTask, __LINE__)) {
        return -1;
    }
    pTask->*field = value;
    return 0;
}

// Only exactly 1 turns a flag on: 0, 2 and -1 all store 0, so the field holds nothing but 0 or 1
// after a call.
int SetFlag(KEST_SCHED_TASK *pTask, int32_t KEST_SCHED_TASK::*field, int value)
{
    return SetNumber<int32_t>(pTask, field, value == 1 ? 1 : 0);
}

// Kept out of the public interface on purpose of range: the five type setters below pass their own
// constants, so no caller can store another number through them.
int SetType(KEST_SCHED_TASK *pTask, int32_t type)
{
    return SetNumber<int32_t>(pTask, &KEST_SCHED_TASK::type, type);
}

// N is deduced from the array field, so the bound is the field's own size and cannot drift from
// the declaration. A longer text is cut to N - 1 characters, terminated, and still returns 0; a
// caller who cares must measure first. The text is checked before the task, so when both are null
// only the text is reported.
template <size_t N>
int SetText(KEST_SCHED_TASK *pTask, char (KEST_SCHED_TASK::*field)[N], const char *szVal)
{
    if (szVal == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "((void *)0) != szVal", 0);
        return -1;
    }
    if (pTask == nullptr) {
        QLIBCErrArgument(kHeader, __LINE__, "NULL != pTask", 0);
        return -1;
    }
    // The text goes through "%s" so that percent signs in it are copied as they stand. It must not
    // point into the same field, as snprintf does not allow source and target to overlap.
    snprintf(pTask->*field, N, "%s", szVal);
    return 0;
}

}  // namespace

using T = KEST_SCHED_TASK;

// The backend's row in the parameter table is not converted, so this value stays in the record and
// is not written among a section's pairs.
int KESTSchedTaskSetBackend(T *pTask, int32_t value)
{
    return SetNumber(pTask, &T::backend, value);
}
int KESTSchedTaskSetId(T *pTask, int32_t value)
{
    return SetNumber(pTask, &T::id, value);
}
int KESTSchedTaskSetOwner(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::owner, value);
}
// The start date counts for tasks that run once, monthly or yearly; the next trigger time of a
// daily or weekly task is worked out without it.
int KESTSchedTaskSetStartYear(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::startYear, value);
}
int KESTSchedTaskSetStartMonth(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::startMonth, value);
}
int KESTSchedTaskSetStartDay(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::startDay, value);
}
int KESTSchedTaskSetRunHour(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::runHour, value);
}
int KESTSchedTaskSetRunMin(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::runMin, value);
}
// Hours between the runs of one day; 0 means a single run. With run hour 8, repeat hour 4 and last
// work hour 18 the runs fall at 8, 12 and 16.
int KESTSchedTaskSetRepeatHour(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::repeatHour, value);
}
// A value below the run hour does not cancel the first run: the trigger calculation takes the
// larger of the two as the day's last hour.
int KESTSchedTaskSetLastWorkHour(T *pTask, uint32_t value)
{
    return SetNumber(pTask, &T::lastWorkHour, value);
}

int KESTSchedTaskSetSimpleEditForm(T *pTask, int value)
{
    return SetFlag(pTask, &T::fSimpleEditForm, value);
}
int KESTSchedTaskSetListable(T *pTask, int value)
{
    return SetFlag(pTask, &T::fListable, value);
}
int KESTSchedTaskSetCanEditName(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanEditName, value);
}
int KESTSchedTaskSetCanEditOwner(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanEditOwner, value);
}
int KESTSchedTaskSetCanRunAppSameTime(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanRunAppSameTime, value);
}
int KESTSchedTaskSetCanRunTaskSameTime(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanRunTaskSameTime, value);
}
int KESTSchedTaskSetCanRunFromUI(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanRunFromUI, value);
}
int KESTSchedTaskSetCanDeleteFromUI(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanDeleteFromUI, value);
}
int KESTSchedTaskSetCanEditFromUI(T *pTask, int value)
{
    return SetFlag(pTask, &T::fCanEditFromUI, value);
}

// A flag by another name: no setter stores "NotExisted".
int KESTSchedTaskSetEnabled(T *pTask, int value)
{
    return SetFlag(pTask, &T::state, value);
}

int KESTSchedTaskSetTypeOnce(T *pTask)
{
    return SetType(pTask, KEST_SCHED_TYPE_ONCE);
}
int KESTSchedTaskSetTypeDaily(T *pTask)
{
    return SetType(pTask, KEST_SCHED_TYPE_DAILY);
}
int KESTSchedTaskSetTypeWeekly(T *pTask)
{
    return SetType(pTask, KEST_SCHED_TYPE_WEEKLY);
}
int KESTSchedTaskSetTypeMonthly(T *pTask)
{
    return SetType(pTask, KEST_SCHED_TYPE_MONTHLY);
}
int KESTSchedTaskSetTypeYearly(T *pTask)
{
    return SetType(pTask, KEST_SCHED_TYPE_YEARLY);
}

int KESTSchedTaskSetName(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szName, szVal);
}
int KESTSchedTaskSetEditForm(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szEditForm, szVal);
}
int KESTSchedTaskSetEditDialog(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szEditDialog, szVal);
}
int KESTSchedTaskSetApp(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szApp, szVal);
}
int KESTSchedTaskSetAppName(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szAppName, szVal);
}
int KESTSchedTaskSetAppArgs(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szAppArgs, szVal);
}
int KESTSchedTaskSetAction(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szAction, szVal);
}
// One character for each weekday, Sunday first, where '0' skips the day: "0111110" runs Monday to
// Friday. Days beyond the end of a shorter text count as run days.
int KESTSchedTaskSetWeek(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szWeek, szVal);
}
// Takes the command as plain text; the base64 form is made later by KESTSchedTaskConvertToHash,
// which refuses a command longer than KEST_SCHED_CMD_MAX.
int KESTSchedTaskSetCmd(T *pTask, const char *szVal)
{
    return SetText(pTask, &T::szCmd, szVal);
}
