#ifndef KESTAUTOPOWER_H
#define KESTAUTOPOWER_H

// The power schedule: the times the hardware switches itself on (kind 0)
// and the times the system shuts itself down (kind 1), at most 100 entries
// of each kind. The auto-power backend shows every entry as a task whose id
// encodes the entry's whole content.

#include <stdint.h>

#define KEST_POWER_SCHED_ON 0
#define KEST_POWER_SCHED_OFF 1
#define KEST_POWER_SCHED_MAX 100

typedef struct KEST_POWER_SCHED {
    uint8_t enabled;  // 0 or 1
    uint8_t mask;     // weekdays: bit 0 Sunday ... bit 6 Saturday; 127 every day
    uint8_t hour;     // 0-23
    uint8_t minute;   // 0-59
} KEST_POWER_SCHED;

#ifdef __cplusplus
static_assert(sizeof(KEST_POWER_SCHED) == 4, "four bytes in their stored order");
#endif

#endif
