/*
 * Finds the value of a name by exact, case-sensitive comparison; -1 reports failure, so a listed
 * value of -1 would look the same.
 */
#include <cstring>

#include "kestsched.h"
#include "qlib_err.h"

int32_t KESTSchedEnumValueGet(const KEST_SCHED_ENUM *enum_list, const char *szName)
{
    QLIB_ARG_CHECK(((void *)0) != enum_list, 0, -1);
    QLIB_ARG_CHECK(NULL != szName, 0, -1);
    for (const KEST_SCHED_ENUM *e = enum_list; e->name != nullptr; ++e) {
        if (strcmp(e->name, szName) == 0) {
            return e->value;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
