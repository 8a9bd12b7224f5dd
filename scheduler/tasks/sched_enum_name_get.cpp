/*
 * Finds the name of a value by walking the table to its null-named end row; an unlisted value
 * gives null and QLIB_ERR_NOT_FOUND.
 */
#include "kestsched.h"
#include "qlib_err.h"

const char *KESTSchedEnumNameGet(const KEST_SCHED_ENUM *enum_list, int32_t value)
{
    QLIB_ARG_CHECK(((void *)0) != enum_list, 0, nullptr);
    for (const KEST_SCHED_ENUM *e = enum_list; e->name != nullptr; ++e) {
        if (e->value == value) {
            return e->name;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return nullptr;
}
