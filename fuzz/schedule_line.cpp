// A schedule's line of /etc/crontab as a user or another program may leave
// it (the first 1023 bytes of the input, as the schedule reader finds it).
// A line that reads gives a record within its ranges.

#include <cstring>
#include <string>
#include <vector>

#include "crontab/schedule_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size < 1023 ? size : 1023);
    text = text.substr(0, text.find('\0'));
    // A copy of its own size, so that a read past its end is seen.
    std::vector<char> line(text.c_str(), text.c_str() + text.size() + 1);
    KESTSCHEDULE schedule;
    memset(&schedule, 0, sizeof schedule);
    strcpy(schedule.szCommand, "/usr/bin/job");
    const KESTSCHEDULE before = schedule;
    const int read = kest::services::ScheduleLineParse(line.data(), &schedule);
    KEST_FUZZ_CHECK(read == 1 || read == -1);
    if (read != 1) {
        KEST_FUZZ_CHECK(memcmp(&schedule, &before, sizeof schedule) == 0);
        return 0;
    }
    KEST_FUZZ_CHECK(schedule.weekdayMask >= 0 && schedule.weekdayMask <= KEST_SCHEDULE_EVERY_DAY);
    KEST_FUZZ_CHECK(schedule.startHour >= 0 && schedule.startHour <= 23);
    KEST_FUZZ_CHECK(schedule.endHour >= 0 && schedule.endHour <= 23);
    KEST_FUZZ_CHECK(schedule.hourInterval >= 0 && schedule.hourInterval <= 23);
    KEST_FUZZ_CHECK(memchr(schedule.szCommand, '\0', sizeof schedule.szCommand) != nullptr);
    return 0;
}
