/*
 * Describes every field of a task as a row that generic code can walk, and supplies the converters
 * and comparers those rows point to. ParmTableFor binds the rows to one task through small
 * builders, one for each kind of field. Which members a builder leaves null decides how a row is
 * converted: an enumeration goes through its name list, a number through its two converters, and a
 * text is copied within its size. A new field therefore needs a row here and, as positions count,
 * a matching change in ParmRow.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "sched_parm.h"

namespace kest::scheduler {

// Walkers stop at the null name and not at the -1, so the last row must stay last.
const KEST_SCHED_ENUM kStateNames[] = {
    {KEST_SCHED_STATE_DISABLED, "disabled"},
    {KEST_SCHED_STATE_ENABLED, "enabled"},
    {KEST_SCHED_STATE_NOT_EXISTED, "NotExisted"},
    {-1, nullptr},
};

const KEST_SCHED_ENUM kTypeNames[] = {
    {KEST_SCHED_TYPE_ONCE, "once"},     {KEST_SCHED_TYPE_DAILY, "daily"},
    {KEST_SCHED_TYPE_WEEKLY, "weekly"}, {KEST_SCHED_TYPE_MONTHLY, "monthly"},
    {KEST_SCHED_TYPE_YEARLY, "yearly"}, {-1, nullptr},
};

namespace {

// Expands to two statements without a final semicolon, so it belongs at the start of a converter's
// body and not under an if without braces. The logged texts are fixed and do not follow the
// macro's arguments.
#define CONVERTER_ARGS_CHECK(field, str)                                           \
    QLIB_ARG_CHECK_TEXT((field) != nullptr, "((void *)0) != private_data", 0, -1); \
    QLIB_ARG_CHECK_TEXT((str) != nullptr, "NULL != str", 0, -1)

int SignedToText(void *private_data, char *str, int size)
{
    CONVERTER_ARGS_CHECK(private_data, str);
    snprintf(str, static_cast<size_t>(size), "%ld",
             static_cast<long>(*static_cast<int32_t *>(private_data)));
    return 0;
}

// The leading number, as the C library reads it on the 32-bit target: the
// rest of the text is ignored and a value beyond the field is clamped.
int SignedFromText(void *private_data, const char *str)
{
    CONVERTER_ARGS_CHECK(private_data, str);
    // Read in 64 bits so that a value beyond the field can still be seen and clamped: "3000000000"
    // becomes 2147483647, "12abc" gives 12 and "abc" gives 0.
    long long value = strtoll(str, nullptr, 10);
    if (value > INT32_MAX) {
        value = INT32_MAX;
    } else if (value < INT32_MIN) {
        value = INT32_MIN;
    }
    *static_cast<int32_t *>(private_data) = static_cast<int32_t>(value);
    return 0;
}

int UnsignedToText(void *private_data, char *str, int size)
{
    CONVERTER_ARGS_CHECK(private_data, str);
    snprintf(str, static_cast<size_t>(size), "%lu",
             static_cast<unsigned long>(*static_cast<uint32_t *>(private_data)));
    return 0;
}

// Digits only: an empty text, a sign (strtoul would turn "-1" into the
// largest value) or a number beyond 32 bits is a bad format.
int UnsignedFromText(void *private_data, const char *str)
{
    CONVERTER_ARGS_CHECK(private_data, str);
    bool digits = str[0] != '\0';
    for (const char *p = str; digits && *p != '\0'; ++p) {
        digits = *p >= '0' && *p <= '9';
    }
    // strtoull sets errno only on failure and does not clear it, so an ERANGE left by an earlier
    // call would make a good number fail.
    errno = 0;
    unsigned long long value = digits ? strtoull(str, nullptr, 10) : 0;
    // Both limits are needed: "4294967296" fits 64 bits and is caught by UINT32_MAX, while a
    // number too long for 64 bits is caught by ERANGE. The field is left alone on failure.
    if (!digits || errno == ERANGE || value > UINT32_MAX) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    *static_cast<uint32_t *>(private_data) = static_cast<uint32_t>(value);
    return 0;
}

// Compares instead of subtracting, since a difference such as 2000000000 - (-2000000000) does not
// fit 32 bits.
template <typename T>
int CompareNumbers(const void *a, const void *b)
{
    T x = *static_cast<const T *>(a);
    T y = *static_cast<const T *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareTexts(const void *a, const void *b)
{
    int order = strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The row is filled by position, so the order must follow KEST_SCHED_PARM. The size stays 0
// because the conversions read it for text rows only.
KEST_SCHED_PARM Signed(const char *key, int converted, int required, const char *defaultValue,
                       int32_t *field)
{
    return {key, converted, required,     defaultValue,   field,
            0,   nullptr,   SignedToText, SignedFromText, CompareNumbers<int32_t>};
}

KEST_SCHED_PARM Unsigned(const char *key, int required, const char *defaultValue, uint32_t *field)
{
    return {key, 1,       required,       defaultValue,     field,
            0,   nullptr, UnsignedToText, UnsignedFromText, CompareNumbers<uint32_t>};
}

// Taking the array by reference yields its size N, which bounds the copies both ways. Null
// converters and a null enumeration mark the row as plain text.
template <size_t N>
KEST_SCHED_PARM Text(const char *key, int converted, int required, const char *defaultValue,
                     char (&field)[N])
{
    return {key,     converted, required, defaultValue, field, static_cast<int>(N),
            nullptr, nullptr,   nullptr,  CompareTexts};
}

// Such a row is always required, so filling a task from pairs without its key fails before the
// default is looked at.
KEST_SCHED_PARM Enumeration(const char *key, const char *defaultValue, int32_t *field,
                            const KEST_SCHED_ENUM *names)
{
    return {key, 1, 1, defaultValue, field, 0, names, nullptr, nullptr, CompareNumbers<int32_t>};
}

}  // namespace

// The order must match ParmRow: "name" stands at 19 and "cmd" at 27. The table is returned by
// value, but its rows point into the task, so it must not outlive it. "backend" and "next trigger
// time" have converted 0 and are passed over by both conversions.
ParmTable ParmTableFor(KEST_SCHED_TASK *t)
{
    return ParmTable{{
        Signed("id", 1, 1, "-1", &t->id),
        Signed("backend", 0, 0, "-1", &t->backend),
        Signed("can edit owner", 1, 0, "1", &t->fCanEditOwner),
        Signed("can edit name", 1, 0, "1", &t->fCanEditName),
        Signed("listable", 1, 0, "1", &t->fListable),
        Signed("can run from ui", 1, 0, "1", &t->fCanRunFromUI),
        Signed("can delete from ui", 1, 0, "1", &t->fCanDeleteFromUI),
        Signed("can edit from ui", 1, 0, "1", &t->fCanEditFromUI),
        Signed("can run app same time", 1, 0, "1", &t->fCanRunAppSameTime),
        Signed("can run task same time", 1, 0, "0", &t->fCanRunTaskSameTime),
        Signed("simple edit form", 1, 0, "0", &t->fSimpleEditForm),
        Unsigned("owner", 0, "0", &t->owner),
        Unsigned("start year", 0, "2012", &t->startYear),
        Unsigned("start month", 0, "1", &t->startMonth),
        Unsigned("start day", 0, "1", &t->startDay),
        Unsigned("run hour", 1, "0", &t->runHour),
        Unsigned("run min", 1, "0", &t->runMin),
        Unsigned("repeat hour", 0, "0", &t->repeatHour),
        Unsigned("last work hour", 0, "0", &t->lastWorkHour),
        Text("name", 1, 1, "", t->szName),
        Text("edit form", 1, 0, "", t->szEditForm),
        Text("edit dialog", 1, 0, "KEST.QDW.TaskScheduler.EditDialog", t->szEditDialog),
        Text("app", 1, 1, "", t->szApp),
        Text("app name", 1, 1, "", t->szAppName),
        Text("app args", 1, 0, "", t->szAppArgs),
        Text("action", 1, 1, "", t->szAction),
        Text("week", 1, 0, "1111111", t->szWeek),
        Text("cmd", 1, 1, "", t->szCmd),
        Text("next trigger time", 0, 0, "", t->szNextTriggerTime),
        Enumeration("state", "enabled", &t->state, kStateNames),
        Enumeration("type", "daily", &t->type, kTypeNames),
        KEST_SCHED_PARM{},
    }};
}

}  // namespace kest::scheduler
