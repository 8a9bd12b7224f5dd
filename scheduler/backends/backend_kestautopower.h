#ifndef KEST_SCHEDULER_BACKEND_KESTAUTOPOWER_H
#define KEST_SCHEDULER_BACKEND_KESTAUTOPOWER_H

// The auto-power backend ("kestautopower", id -3): the entries of the power
// schedule as tasks. A task's id encodes its entry whole:
//   base + enabled * 10000000 + mask * 10000 + hour * 100 + minute,
// base 60000000 for a power-on entry, 80000000 for a power-off one, so the
// first digit is 6 (on, disabled), 7 (on, enabled), 8 (off, disabled) or 9
// (off, enabled).
//
// Built so far: the id codec and the default task. The schedule file and
// hardware come later; until then the backend offers no other operation.

#include "kestautopower.h"
#include "kestschedbackend.h"

int kestautopower_init(const char *szName, KEST_SCHED_BACKEND *pBackend);

// Non-zero when the id decodes as an entry's.
int kestautopower_is_power_id(int32_t id);
int kestautopower_get_default(KEST_SCHED_TASK *pTask);

// The id of an entry of a kind (KEST_POWER_SCHED_ON or _OFF), or -1 for a
// null entry, another kind, or fields the id cannot carry.
int32_t kestautopower_get_from_psched(const KEST_POWER_SCHED *psched, int kind);
// 1 with the entry and kind of the id (either output may be null), or 0
// when the id is not a power id.
int kestautopower_id_to_psched(int32_t id, KEST_POWER_SCHED *pSched, int *pKind);

#endif
