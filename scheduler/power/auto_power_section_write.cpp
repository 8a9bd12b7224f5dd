/*
 * Writes one section of a schedule file: a header line naming the kind, then one decimal number
 * per entry with its four fields packed into it. The header is written even for n 0, since
 * PowerSchedRead fails on a file that lacks the section.
 */
#include "power_sched.h"
#include "qlib_err.h"

int auto_power_section_write(FILE *stream, int kind, int n, const KEST_POWER_SCHED *entries)
{
    QLIB_ARG_CHECK(NULL != stream, 0, -1);
    QLIB_ARG_CHECK(0 <= n, n, -1);
    QLIB_ARG_CHECK(0 == n || NULL != entries, n, -1);
    if (fprintf(stream, "[%s]\n", kest::scheduler::PowerSchedSection(kind)) < 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        // Enabled 1, mask 127 and 07:30 pack to 0x017F071E, written as 25102110.
        int32_t value = 0;
        auto_power_field_set(&value, KEST_POWER_FIELD_ENABLED, entries[i].enabled);
        auto_power_field_set(&value, KEST_POWER_FIELD_MASK, entries[i].mask);
        auto_power_field_set(&value, KEST_POWER_FIELD_HOUR, entries[i].hour);
        auto_power_field_set(&value, KEST_POWER_FIELD_MINUTE, entries[i].minute);
        if (fprintf(stream, "%d\n", static_cast<int>(value)) < 0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return -1;
        }
    }
    return 0;
}
