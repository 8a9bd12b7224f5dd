#include <cstring>
#include <syslog.h>

#include "../sched_parm.h"
#include "backend_kestautopower.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr int32_t kDigit = 10000000;  // the first digit of an id
constexpr int32_t kBaseOn = 60000000;
constexpr int32_t kBaseOff = 80000000;

}  // namespace

int kestautopower_init(const char *szName, KEST_SCHED_BACKEND *pBackend)
{
    QLIB_ARG_CHECK(((void *)0) != szName, 0, -1);
    QLIB_ARG_CHECK(NULL != pBackend, 0, -1);
    if (strcmp(szName, "kestautopower") != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d backend name is mismatch for kestautopower!! [%s]", szName);
        return -1;
    }
    pBackend->szName = szName;
    pBackend->get_default = kestautopower_get_default;
    pBackend->is_id = kestautopower_is_power_id;
    return 0;
}

int kestautopower_is_power_id(int32_t id)
{
    return kestautopower_id_to_psched(id, nullptr, nullptr);
}

int32_t kestautopower_get_from_psched(const KEST_POWER_SCHED *psched, int kind)
{
    if (psched == nullptr || (kind != KEST_POWER_SCHED_ON && kind != KEST_POWER_SCHED_OFF) ||
        psched->enabled > 1 || psched->hour > 99 || psched->minute > 99) {
        return -1;
    }
    return (kind == KEST_POWER_SCHED_ON ? kBaseOn : kBaseOff) + psched->enabled * kDigit +
           psched->mask * 10000 + psched->hour * 100 + psched->minute;
}

int kestautopower_id_to_psched(int32_t id, KEST_POWER_SCHED *pSched, int *pKind)
{
    int32_t first = id / kDigit;
    int32_t mask = (id / 10000) % 1000;
    // Mask digits beyond a byte name no entry.
    if (id < 0 || first < 6 || first > 9 || mask > 0xFF) {
        return 0;
    }
    if (pSched != nullptr) {
        pSched->enabled = (first == 7 || first == 9) ? 1 : 0;
        pSched->mask = static_cast<uint8_t>(mask);
        pSched->hour = static_cast<uint8_t>((id / 100) % 100);
        pSched->minute = static_cast<uint8_t>(id % 100);
    }
    if (pKind != nullptr) {
        *pKind = first >= 8 ? KEST_POWER_SCHED_OFF : KEST_POWER_SCHED_ON;
    }
    return 1;
}

int kestautopower_get_default(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // No id is reserved: the entry's content makes it.
    return kest::scheduler::DefaultTaskFill(
        pTask, {{"id", "-1"}, {"name", "Power"}, {"run hour", "0"}, {"run min", "0"},
                {"start year", "0"}, {"start month", "0"}, {"start day", "0"}, {"app", ""},
                {"app name", "#schedule:power_on_off#"}, {"action", ""}, {"cmd", ""},
                {"state", "enabled"}, {"type", "daily"}});
}
