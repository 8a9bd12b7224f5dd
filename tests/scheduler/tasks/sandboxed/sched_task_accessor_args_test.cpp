// Every accessor refuses null arguments, checking them in a fixed order and
// logging each refused condition under its header's name.

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kestsched.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

namespace {

using kest::test::NewTask;
using Texts = std::vector<std::string>;

// Conditions are logged as text, so the spelling matters. The first form appears where the task is
// the only pointer checked, the second where it is checked after a value or a buffer.
const char *const kTask = "((void *)0) != pTask";
const char *const kTaskSecond = "NULL != pTask";

// One refused call and the line it must log. The calls are gathered first and run later, in the
// order they were added.
struct Call {
    std::function<int()> call;
    std::string logged;  // "<header> <condition>=[value]"
};

// The argument-check lines logged since `from`, as "<file> <condition>=[value]".
Texts ArgumentLines(size_t from)
{
    // Captures the file, the condition and the value; the pattern keeps the spelling of the logged
    // message.
    static const std::string line = R"(^(\S+):\d+ Invaild Argument \((.*)\)=\[(-?\d+)\]\n$)";
    Texts lines;
    Texts texts = kest::test::SyslogTexts(LOG_ERR);
    for (size_t i = from; i < texts.size(); ++i) {
        std::vector<std::string> m;
        // A line of another form is kept with a mark rather than skipped, so the final comparison
        // fails and shows it.
        lines.push_back(kest::test::FullMatch(texts[i], line, &m)
                            ? m[1] + " " + m[2] + "=[" + m[3] + "]"
                            : "unexpected: " + texts[i]);
    }
    return lines;
}

// The value is what the failed condition saw: 0 for a null pointer, or the size that was passed.
std::string Setter(const char *condition, int value = 0)
{
    return std::string("kestschedsetter.h ") + condition + "=[" + std::to_string(value) + "]";
}

std::string Getter(const char *condition, int value = 0)
{
    return std::string("kestschedgetter.h ") + condition + "=[" + std::to_string(value) + "]";
}

// Where several arguments are bad, only the first check may speak, so the calls pass several bad
// arguments at once and expect one line each.
TEST(TaskAccessors, NullArgumentsAreRefusedInOrderAndLogged)
{
    auto task = NewTask();
    KEST_SCHED_TASK *t = task.get();
    char buf[8];
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int flag = 0;

    std::vector<Call> calls;
    // A braced list in a range loop needs functions of one type, hence a loop for each signature.
    // The lambda copies `set`, because the loop variable is gone by the time the call runs.
    for (auto set : {KESTSchedTaskSetBackend, KESTSchedTaskSetId}) {
        calls.push_back({[set] { return set(nullptr, 1); }, Setter(kTask)});
    }
    for (auto set : {KESTSchedTaskSetOwner, KESTSchedTaskSetStartYear, KESTSchedTaskSetStartMonth,
                     KESTSchedTaskSetStartDay, KESTSchedTaskSetRunHour, KESTSchedTaskSetRunMin,
                     KESTSchedTaskSetRepeatHour, KESTSchedTaskSetLastWorkHour}) {
        calls.push_back({[set] { return set(nullptr, 1); }, Setter(kTask)});
    }
    for (auto set : {KESTSchedTaskSetSimpleEditForm, KESTSchedTaskSetListable,
                     KESTSchedTaskSetCanEditName, KESTSchedTaskSetCanEditOwner,
                     KESTSchedTaskSetCanRunAppSameTime, KESTSchedTaskSetCanRunTaskSameTime,
                     KESTSchedTaskSetCanRunFromUI, KESTSchedTaskSetCanDeleteFromUI,
                     KESTSchedTaskSetCanEditFromUI, KESTSchedTaskSetEnabled}) {
        calls.push_back({[set] { return set(nullptr, 1); }, Setter(kTask)});
    }
    for (auto set :
         {KESTSchedTaskSetTypeOnce, KESTSchedTaskSetTypeDaily, KESTSchedTaskSetTypeWeekly,
          KESTSchedTaskSetTypeMonthly, KESTSchedTaskSetTypeYearly}) {
        calls.push_back({[set] { return set(nullptr); }, Setter(kTask)});
    }
    for (auto set : {KESTSchedTaskSetName, KESTSchedTaskSetEditForm, KESTSchedTaskSetEditDialog,
                     KESTSchedTaskSetApp, KESTSchedTaskSetAppName, KESTSchedTaskSetAppArgs,
                     KESTSchedTaskSetAction, KESTSchedTaskSetWeek, KESTSchedTaskSetCmd}) {
        // The value is checked before the task: with both null the value is named, and the task is
        // named only once the value is good.
        calls.push_back({[set] { return set(nullptr, nullptr); }, Setter("((void *)0) != szVal")});
        calls.push_back({[set, t] { return set(t, nullptr); }, Setter("((void *)0) != szVal")});
        calls.push_back({[set] { return set(nullptr, "x"); }, Setter(kTaskSecond)});
    }
    for (auto get : {KESTSchedTaskGetBackend, KESTSchedTaskGetId}) {
        // Getters check the place for the result first, then the task.
        calls.push_back({[get] { return get(nullptr, nullptr); }, Getter("((void *)0) != pVal")});
        calls.push_back({[get, &s32] { return get(&s32, nullptr); }, Getter(kTaskSecond)});
    }
    for (auto get : {KESTSchedTaskGetOwner, KESTSchedTaskGetStartYear, KESTSchedTaskGetStartMonth,
                     KESTSchedTaskGetStartDay, KESTSchedTaskGetRunHour, KESTSchedTaskGetRunMin,
                     KESTSchedTaskGetRepeatHour, KESTSchedTaskGetLastWorkHour}) {
        calls.push_back({[get, t] { return get(nullptr, t); }, Getter("((void *)0) != pVal")});
        calls.push_back({[get, &u32] { return get(&u32, nullptr); }, Getter(kTaskSecond)});
    }
    for (auto get : {KESTSchedTaskIsNew, KESTSchedTaskGetSimpleEditForm, KESTSchedTaskGetListable,
                     KESTSchedTaskGetCanEditName, KESTSchedTaskGetCanEditOwner,
                     KESTSchedTaskGetCanRunAppSameTime, KESTSchedTaskGetCanRunTaskSameTime,
                     KESTSchedTaskGetCanRunFromUI, KESTSchedTaskGetCanDeleteFromUI,
                     KESTSchedTaskGetCanEditFromUI, KESTSchedTaskIsEnabled, KESTSchedTaskIsTypeOnce,
                     KESTSchedTaskIsTypeDaily, KESTSchedTaskIsTypeWeekly,
                     KESTSchedTaskIsTypeMonthly, KESTSchedTaskIsTypeYearly}) {
        calls.push_back({[get] { return get(nullptr, nullptr); }, Getter("((void *)0) != pVal")});
        calls.push_back({[get, &flag] { return get(&flag, nullptr); }, Getter(kTaskSecond)});
    }
    for (auto get : {KESTSchedTaskGetName, KESTSchedTaskGetEditForm, KESTSchedTaskGetEditDialog,
                     KESTSchedTaskGetApp, KESTSchedTaskGetAppName, KESTSchedTaskGetAppArgs,
                     KESTSchedTaskGetAction, KESTSchedTaskGetWeek, KESTSchedTaskGetCmd,
                     KESTSchedTaskGetNextTriggerTime}) {
        // The order is buffer, size, task. Each call repairs one argument more, so the complaint
        // moves on by one check. Sizes of 0 and -3 are both refused, and the size itself appears
        // in the log: -3 gives "0 < cbBuf=[-3]".
        calls.push_back(
            {[get] { return get(nullptr, 0, nullptr); }, Getter("((void *)0) != szBuf")});
        calls.push_back({[get, &buf] { return get(buf, 0, nullptr); }, Getter("0 < cbBuf", 0)});
        calls.push_back({[get, &buf, t] { return get(buf, -3, t); }, Getter("0 < cbBuf", -3)});
        calls.push_back(
            {[get, &buf] { return get(buf, sizeof buf, nullptr); }, Getter(kTaskSecond)});
    }
    // Freeing null is refused like the rest, but the check sits in a source file, so the logged
    // name differs.
    calls.push_back({[] { return KESTSchedTaskFree(nullptr); },
                     "sched_task_alloc.cpp " + std::string(kTask) + "=[0]"});

    // Some of the calls pass this valid record along with a bad argument, so a copy is kept to
    // show that none of them wrote to it.
    const KEST_SCHED_TASK before = *t;
    size_t from = kest::test::SyslogTexts(LOG_ERR).size();
    Texts expected;
    for (const Call &c : calls) {
        // The code is reset before each call; otherwise the error of the call before would satisfy
        // the check.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(c.call(), -1) << c.logged;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << c.logged;
        expected.push_back(c.logged);
    }
    // Comparing the whole list proves one line for each call, in call order, with nothing extra in
    // between.
    EXPECT_EQ(ArgumentLines(from), expected);
    EXPECT_EQ(memcmp(&before, t, sizeof before), 0) << "a refused call touched the record";
}

}  // namespace
