/*
 * Checks the arguments and lets PowerSchedRead fill the entries; a missing section is not told
 * apart here.
 */
#include "power_sched.h"
#include "qlib_err.h"

int KESTAutoPowerConfGet(int kind, int max, KEST_POWER_SCHED *entries)
{
    QLIB_ARG_CHECK(0 <= max, max, -1);
    QLIB_ARG_CHECK(0 == max || NULL != entries, max, -1);
    bool noSection = false;
    return kest::scheduler::PowerSchedRead(KEST_POWER_SCHED_FILE, kind, max, entries, &noSection);
}
