#include <ctime>
#include <syslog.h>

#include "plat_bios.h"
#include "power_sched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "core_clock.h"

static_assert(KEST_BIOS_POWER_ON_TABLE_SET == _IOWR('K', 0x13, KEST_POWER_ON_TABLE),
              "the driver's power-on table call");

namespace {

// Each weekday moved by a day: entry day + j for weekday j, day 0 the day
// before (Sunday to Saturday), 1 the same day, 2 the day after.
constexpr uint8_t kDayBits[] = {64, 1, 2, 4, 8, 16, 32, 64, 1};

// Seconds to add to local time for the hardware clock's.
long ClockShift()
{
    tzset();
    time_t now = kest::core::Now();
    struct tm local;
    long dst = 0;
    if (localtime_r(&now, &local) != nullptr && local.tm_isdst > 0) {
        local.tm_isdst = 0;
        dst = static_cast<long>(mktime(&local) - now);
    }
    return timezone - dst;
}

// The row at the hardware clock's time; false for a time no day has.
bool RowShift(const KEST_POWER_ON_ROW &row, long shift, KEST_POWER_ON_ROW *pOut)
{
    if (row.hour > 23 || row.minute > 59) {
        return false;
    }
    const int minuteShift = static_cast<int>((shift % 3600) / 60);
    const int hourShift = static_cast<int>(shift / 3600);
    int m = minuteShift + row.minute;
    int hour = row.hour;
    if (m < 0) {
        --hour;
    } else if (m > 59) {
        ++hour;
    }
    int t = hourShift + 24 + hour;
    int day = t / 24;
    pOut->minute = static_cast<uint8_t>((m + 60) % 60);
    pOut->hour = static_cast<uint8_t>(t % 24);
    pOut->mask = 0;
    for (int j = 0; j < 7; ++j) {
        if ((row.mask & (1 << j)) != 0) {
            pOut->mask |= kDayBits[day + j];
        }
    }
    return true;
}

}  // namespace

int KESTAutoPowerOnHwSet(const KEST_POWER_ON_TABLE *pTable)
{
    QLIB_ARG_CHECK(NULL != pTable, 0, -1);
    QLIB_ARG_CHECK(0 <= pTable->count && pTable->count <= KEST_POWER_SCHED_MAX, pTable->count, -1);
    KEST_POWER_ON_TABLE hardware = *pTable;
    if (pTable->enabled != 0) {
        hardware = KEST_POWER_ON_TABLE{};
        hardware.count = pTable->count;
        hardware.enabled = pTable->enabled;
        const long shift = ClockShift();
        for (int i = 0; i < pTable->count; ++i) {
            if (!RowShift(pTable->rows[i], shift, &hardware.rows[i])) {
                QLIB_LOG(LOG_ERR, "%s:%d Bad power-on time in row %d: %u:%u", i,
                         pTable->rows[i].hour, pTable->rows[i].minute);
                QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
                return -1;
            }
        }
    }
    kest::scheduler::BiosDevice bios;
    if (!bios.fd.Valid() || bios.Ioctl(KEST_BIOS_POWER_ON_TABLE_SET, &hardware) < 0) {
        return -1;
    }
    // The hardware has the table; the controller's news is not worth a failure.
    KESTUartEventSend(pTable->enabled != 0 ? KEST_HW_EVENT_POWER_ON_SET
                                           : KEST_HW_EVENT_POWER_ON_NONE,
                      0, nullptr);
    return 0;
}
