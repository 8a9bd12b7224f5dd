/*
 * Builds the power-on table from the saved power-on entries and hands it to the hardware. Entries
 * that are not enabled or have no valid time are left out, so the rows are packed from index 0.
 * The EuP setting is brought up to date just before the table is sent.
 */
#include <syslog.h>

#include "power_sched.h"
#include "qlib_log.h"

int KESTAutoPowerOnSet(void)
{
    KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
    int n = KESTAutoPowerConfGet(KEST_POWER_SCHED_ON, KEST_POWER_SCHED_MAX, entries);
    if (n < 0) {
        return -1;
    }
    KEST_POWER_ON_TABLE table = {};
    for (int i = 0; i < n; ++i) {
        const KEST_POWER_SCHED &entry = entries[i];
        if (entry.enabled != 1) {
            continue;
        }
        // Only a hand-edited file holds such a time; the others still count.
        if (entry.hour > 23 || entry.minute > 59) {
            QLIB_LOG(LOG_ERR, "%s:%d Power-on entry %d has no time of day: %u:%u, passed over.", i,
                     entry.hour, entry.minute);
            continue;
        }
        table.rows[table.count++] = KEST_POWER_ON_ROW{entry.minute, entry.hour, entry.mask};
    }
    // An empty table is still sent, with enabled 0, so that a schedule set earlier does not stay
    // in the hardware.
    table.enabled = table.count > 0 ? 1 : 0;
    // The switch never holds the table back.
    KESTModifyEupStatus();
    if (KESTAutoPowerOnHwSet(&table) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d set auto poweron fail");
        return -1;
    }
    return 0;
}
