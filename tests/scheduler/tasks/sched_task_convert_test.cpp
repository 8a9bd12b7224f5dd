// Tasks to section pairs and back, through the parameter table.

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "kestsched.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"

namespace {

using kest::test::Hash;
using kest::test::NewTask;
using kest::test::Task;

// The exact keys a converted task must yield, 29 in all, which the first test also checks as a
// count. The backend and the next trigger time are task fields too but have no key here, because
// they are not written to a section. A new parameter that is written must be added here and to
// that count.
const std::set<std::string> kConvertedKeys = {
    "id",
    "can edit owner",
    "can edit name",
    "listable",
    "can run from ui",
    "can delete from ui",
    "can edit from ui",
    "can run app same time",
    "can run task same time",
    "simple edit form",
    "owner",
    "start year",
    "start month",
    "start day",
    "run hour",
    "run min",
    "repeat hour",
    "last work hour",
    "name",
    "edit form",
    "edit dialog",
    "app",
    "app name",
    "app args",
    "action",
    "week",
    "cmd",
    "state",
    "type",
};

// The ten keys a section cannot do without when it is read. FillRequired sets exactly these, so
// the two must change together, or the test that removes one key at a time no longer starts from a
// section that converts.
const char *const kRequired[] = {"id",       "run hour", "run min", "name",  "app",
                                 "app name", "action",   "cmd",     "state", "type"};

std::set<std::string> Keys(const Hash &hash)
{
    std::set<std::string> keys;
    // The walk goes over slots, not entries, and a slot without an entry gives a null key.
    // Collecting into a set makes the comparison independent of the order in the hash.
    for (int i = 0; i < QLIBCSzHashSlotCount(hash.get()); ++i) {
        if (const char *key = QLIBCSzHashSlotKey(hash.get(), i)) {
            keys.insert(key);
        }
    }
    return keys;
}

// The pairs of a section that holds only the required keys.
void FillRequired(Hash &hash)
{
    hash.Set("id", "7");
    hash.Set("run hour", "3");
    hash.Set("run min", "30");
    hash.Set("name", "backup");
    // The app keys and the action must be present, but an empty value is enough: a section filled
    // this way converts.
    hash.Set("app", "");
    hash.Set("app name", "");
    hash.Set("action", "");
    // Base64 of "echo hi": 7 bytes are two groups of three and one byte over, hence 12 characters
    // with two of padding.
    hash.Set("cmd", "ZWNobyBoaQ==");
    hash.Set("state", "disabled");
    hash.Set("type", "weekly");
}

// Writes the task to a fresh hash and reads that into a new task, which the caller then owns. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the task still comes back, and the caller's comparisons run on it.
Task RoundTrip(const KEST_SCHED_TASK *task)
{
    Hash hash;
    EXPECT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task), 0);
    Task back = NewTask();
    EXPECT_EQ(KESTSchedTaskConvertFromHash(back.get(), hash.get()), 0);
    return back;
}

TEST(TaskConvert, ATaskBecomesExactlyItsConvertedKeysWithTheCommandInBase64)
{
    auto task = NewTask();
    task->id = 12;
    // The backend and the next trigger time below are filled in so that the key comparison shows
    // they stay out of the hash.
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    task->owner = 1026;
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    task->runHour = 3;
    task->runMin = 30;
    task->fListable = 1;
    strcpy(task->szName, "backup");
    strcpy(task->szWeek, "1111111");
    strcpy(task->szCmd, "echo hi");
    strcpy(task->szNextTriggerTime, "2024-07-17 03:30");

    Hash hash;
    // Conversion replaces what the hash held. Both an unknown key and the name of a real but
    // unwritten parameter have to be gone afterwards.
    hash.Set("stale", "left from before");
    hash.Set("backend", "-2");
    ASSERT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task.get()), 0);
    // The count is checked besides the set, since a set would hide a key stored twice.
    EXPECT_EQ(QLIBCSzHashCount(hash.get()), 29);
    EXPECT_EQ(Keys(hash), kConvertedKeys);
    EXPECT_EQ(hash.Get("cmd"), "ZWNobyBoaQ==");
    EXPECT_EQ(hash.Get("id"), "12");
    EXPECT_EQ(hash.Get("owner"), "1026");
    EXPECT_EQ(hash.Get("state"), "enabled");
    EXPECT_EQ(hash.Get("type"), "daily");
    EXPECT_EQ(hash.Get("run min"), "30");
    EXPECT_EQ(hash.Get("listable"), "1");
    EXPECT_EQ(hash.Get("can run task same time"), "0");
}

TEST(TaskConvert, TextsAndCommandsComeBackAsSectionsCanHoldThem)
{
    // Only the name has a separate expected value, because its line feeds turn into blanks. The
    // command travels in base64 and must come back byte for byte, so it is compared with itself.
    const struct {
        const char *what;
        std::string name, cmd;
        std::string nameBack;
    } cases[] = {
        {"line feeds in the name become blanks", "two\nlines\n", "echo hi", "two lines "},
        {"a command with line feeds, quotes and a substitution", "plain",
         "cd /volume1 && \\\n  echo \"$(date '+%F')\" > 'x y'\nexit 3\n", "plain"},
        {"an empty command", "empty", "", "empty"},
        {"the longest command a section keeps", "long", std::string(KEST_SCHED_CMD_MAX, 'c'),
         "long"},
        {"bytes beyond ASCII", "名前", "printf '\\xff' ; echo Ünïcode", "名前"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto task = NewTask();
        // State and type are required when a section is read, and a value without a name is not
        // written, so both get a named value for the way back to succeed.
        task->state = KEST_SCHED_STATE_ENABLED;
        task->type = KEST_SCHED_TYPE_ONCE;
        snprintf(task->szName, sizeof task->szName, "%s", c.name.c_str());
        snprintf(task->szCmd, sizeof task->szCmd, "%s", c.cmd.c_str());
        Hash hash;
        ASSERT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task.get()), 0);
        // A section value must stay on one line. The check covers every slot, so it would also
        // catch a line feed slipping through in a field other than the name and the command; null
        // values of slots are passed over.
        for (int i = 0; i < QLIBCSzHashSlotCount(hash.get()); ++i) {
            const char *value = QLIBCSzHashSlotValue(hash.get(), i);
            EXPECT_TRUE(value == nullptr || strchr(value, '\n') == nullptr) << value;
        }
        auto back = RoundTrip(task.get());
        EXPECT_EQ(back->szName, c.nameBack);
        EXPECT_EQ(back->szCmd, c.cmd);
        EXPECT_EQ(back->type, KEST_SCHED_TYPE_ONCE);
    }
}

TEST(TaskConvert, ACommandBeyondWhatASectionKeepsIsRefusedAndTheHashKept)
{
    auto task = NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    // One byte more than the longest command the round trip above accepts. The field itself still
    // has room for it and its terminator, so the refusal comes from the conversion and not from
    // the copy.
    std::string cmd(KEST_SCHED_CMD_MAX + 1, 'c');
    strcpy(task->szCmd, cmd.c_str());
    Hash hash;
    hash.Set("kept", "1");
    // The error code outlives the call that set it. Clearing it first makes sure the code read
    // below comes from this conversion.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    // On success the old entries are dropped, on failure they must survive, so the hash may be
    // replaced only once the whole task has converted.
    EXPECT_EQ(hash.Get("kept"), "1");
}

TEST(TaskConvert, AnUnterminatedTextIsTakenNoFurtherThanItsField)
{
    auto task = NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    // With no zero byte in the field, reading it as an ordinary string would run on into whatever
    // follows. The value must end after exactly sizeof szName characters, and none of the "after"
    // text may show up in it.
    memset(task->szName, 'n', sizeof task->szName);  // written around the setter
    strcpy(task->szNextTriggerTime, "after");
    Hash hash;
    ASSERT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task.get()), 0);
    EXPECT_EQ(hash.Get("name"), std::string(sizeof task->szName, 'n'));
}

TEST(TaskConvert, ASectionWithTheRequiredKeysOnlyGetsTheTableDefaults)
{
    Hash hash;
    FillRequired(hash);
    auto task = NewTask();
    ASSERT_EQ(KESTSchedTaskConvertFromHash(task.get(), hash.get()), 0);
    EXPECT_EQ(task->id, 7);
    // Absent optional keys are filled from the table, not left at zero: the start date becomes
    // 2012-01-01, and flags differ, with listable at 1 and the simple edit form at 0.
    EXPECT_EQ(task->startYear, 2012u);
    EXPECT_EQ(task->startMonth, 1u);
    EXPECT_EQ(task->startDay, 1u);
    EXPECT_EQ(task->owner, 0u);
    EXPECT_STREQ(task->szWeek, "1111111");
    EXPECT_STREQ(task->szEditDialog, "KEST.QDW.TaskScheduler.EditDialog");
    EXPECT_STREQ(task->szCmd, "echo hi");
    EXPECT_EQ(task->fCanRunTaskSameTime, 0);
    EXPECT_EQ(task->fSimpleEditForm, 0);
    EXPECT_EQ(task->fListable, 1);
    EXPECT_EQ(task->fCanEditOwner, 1);
    EXPECT_EQ(task->state, KEST_SCHED_STATE_DISABLED);
    EXPECT_EQ(task->type, KEST_SCHED_TYPE_WEEKLY);
}

TEST(TaskConvert, ASectionWithoutARequiredKeyDoesNotConvertAndSetsNoError)
{
    for (const char *missing : kRequired) {
        SCOPED_TRACE(missing);
        Hash hash;
        FillRequired(hash);
        // One key is taken out per round from an otherwise complete section, so a failure can be
        // due to that key alone.
        QLIBCSzHashRemoveKey(hash.get(), missing);
        auto task = NewTask();
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSchedTaskConvertFromHash(task.get(), hash.get()), -1);
        // A missing key is told by the return value only. A malformed value also sets
        // QLIB_ERR_BAD_FORMAT, so a caller can tell the two apart by clearing the code before the
        // call.
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NONE);
    }
}

TEST(TaskConvert, ValuesAreReadAsTheirKindSays)
{
    // Each row names one field through one of the two member pointers and leaves the other null.
    // Signed values are read leniently: "5x" gives 5, and 99999999999 is held at INT32_MAX.
    // Unsigned values must be digits throughout and fit 32 bits: 4294967295 passes, while
    // 4294967296, "3x", "+3", "-1" and the empty text are refused.
    const struct {
        const char *key;
        const char *value;
        int result;
        int error;
        int32_t KEST_SCHED_TASK::*signedField;
        uint32_t KEST_SCHED_TASK::*unsignedField;
        // Wide enough for both INT32_MAX and 4294967295, so one column serves signed and unsigned
        // fields without a change of sign in the comparison.
        long long expected;
    } cases[] = {
        {"id", "5x", 0, 0, &KEST_SCHED_TASK::id, nullptr, 5},
        {"id", "-12", 0, 0, &KEST_SCHED_TASK::id, nullptr, -12},
        {"id", "99999999999", 0, 0, &KEST_SCHED_TASK::id, nullptr, INT32_MAX},
        {"listable", "2", 0, 0, &KEST_SCHED_TASK::fListable, nullptr, 2},
        {"owner", "4294967295", 0, 0, nullptr, &KEST_SCHED_TASK::owner, 4294967295LL},
        {"owner", "4294967296", -1, QLIB_ERR_BAD_FORMAT, nullptr, &KEST_SCHED_TASK::owner, 0},
        {"run hour", "3x", -1, QLIB_ERR_BAD_FORMAT, nullptr, &KEST_SCHED_TASK::runHour, 0},
        {"run hour", "-1", -1, QLIB_ERR_BAD_FORMAT, nullptr, &KEST_SCHED_TASK::runHour, 0},
        {"run hour", "+3", -1, QLIB_ERR_BAD_FORMAT, nullptr, &KEST_SCHED_TASK::runHour, 0},
        {"run min", "", -1, QLIB_ERR_BAD_FORMAT, nullptr, &KEST_SCHED_TASK::runMin, 0},
        {"start year", "0", 0, 0, nullptr, &KEST_SCHED_TASK::startYear, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Hash hash;
        FillRequired(hash);
        // Overwrites the value FillRequired gave, or adds the key when it is an optional one such
        // as the owner.
        hash.Set(c.key, c.value);
        auto task = NewTask();
        QLIBCErrSetCode(QLIB_ERR_NONE);
        ASSERT_EQ(KESTSchedTaskConvertFromHash(task.get(), hash.get()), c.result);
        EXPECT_EQ(QLIBCErrGet(), c.error);
        // The field is compared only after a successful conversion; for refused rows the expected
        // number is just a filler.
        if (c.result == 0 && c.signedField != nullptr) {
            EXPECT_EQ(task.get()->*c.signedField, c.expected);
        }
        if (c.result == 0 && c.unsignedField != nullptr) {
            EXPECT_EQ(task.get()->*c.unsignedField, c.expected);
        }
    }
}

TEST(TaskConvert, EnumeratedNamesOutsideTheirListLeaveTheFieldAndLeaveTheSection)
{
    Hash hash;
    FillRequired(hash);
    hash.Set("state", "Enabled");  // names are matched byte for byte
    hash.Set("type", "hourly");
    hash.Set("backend", "-3");
    auto task = NewTask();
    // These values differ from the table names in the section, so a field that is written after
    // all would show. An unknown name is no failure: the conversion returns 0 and the field keeps
    // what the caller put there.
    task->state = KEST_SCHED_STATE_NOT_EXISTED;
    task->type = KEST_SCHED_TYPE_YEARLY;
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    ASSERT_EQ(KESTSchedTaskConvertFromHash(task.get(), hash.get()), 0);
    EXPECT_EQ(task->state, KEST_SCHED_STATE_NOT_EXISTED);
    EXPECT_EQ(task->type, KEST_SCHED_TYPE_YEARLY);
    EXPECT_EQ(task->backend, KEST_SCHED_BACKEND_SCHEDULE);

    // Written, a value without a name is left out; the section then lacks a
    // required key and does not read back.
    task->type = 9;
    Hash written;
    ASSERT_EQ(KESTSchedTaskConvertToHash(written.addr(), task.get()), 0);
    // "(absent)" is what Get answers for a key the hash does not hold. The state beside it has a
    // name and is written as usual.
    EXPECT_EQ(written.Get("type"), "(absent)");
    EXPECT_EQ(written.Get("state"), "NotExisted");
    auto back = NewTask();
    EXPECT_EQ(KESTSchedTaskConvertFromHash(back.get(), written.get()), -1);
}

TEST(TaskConvert, ACommandThatIsNotBase64DoesNotConvert)
{
    // Three ways to be wrong: plain text with a blank, a text of 10 characters that lacks its
    // padding, and one of the right length with a character outside the alphabet.
    for (const char *cmd : {"echo hi", "ZWNobyBoaQ", "ZWNo*yBoaQ=="}) {
        SCOPED_TRACE(cmd);
        Hash hash;
        FillRequired(hash);
        hash.Set("cmd", cmd);
        auto task = NewTask();
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSchedTaskConvertFromHash(task.get(), hash.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    }
}

TEST(TaskConvert, EnumerationsAreLookedUpBothWays)
{
    // The list ends at the null name. The value 1 appears twice: turned into a name it gives the
    // first match, "on", while both names lead back to 1.
    const KEST_SCHED_ENUM names[] = {{0, "off"}, {1, "on"}, {1, "again"}, {-1, nullptr}};
    EXPECT_STREQ(KESTSchedEnumNameGet(names, 1), "on");
    EXPECT_EQ(KESTSchedEnumValueGet(names, "again"), 1);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedEnumNameGet(names, 2), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // The case differs, so "On" does not match "on". The result -1 doubles as the failure value,
    // and the error code confirms that nothing was found.
    EXPECT_EQ(KESTSchedEnumValueGet(names, "On"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
}

TEST(TaskConvert, NullArgumentsAreRefused)
{
    auto task = NewTask();
    Hash hash;
    // A hash is handed over by the address of its handle, so there are two nulls to refuse: no
    // address at all, and an address that holds a null handle.
    PQLIBSZHASH none = nullptr;
    const std::function<int()> calls[] = {
        [&] { return KESTSchedTaskConvertToHash(nullptr, task.get()); },
        [&] { return KESTSchedTaskConvertToHash(&none, task.get()); },
        [&] { return KESTSchedTaskConvertToHash(hash.addr(), nullptr); },
        [&] { return KESTSchedTaskConvertFromHash(task.get(), nullptr); },
        [&] { return KESTSchedTaskConvertFromHash(nullptr, hash.get()); },
    };
    for (const auto &call : calls) {
        // Cleared before each call, or the code left by the previous one would satisfy the check.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}

}  // namespace
