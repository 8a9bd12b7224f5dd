#include <cstdio>
#include <sys/time.h>

#include "plat_time_zone.h"

int PlatKernelTimeZoneSet(int minutesWest, int dstTime)
{
#if KEST_APPLIANCE
    struct timezone zone = {minutesWest, dstTime};
    return settimeofday(nullptr, &zone);
#else
    FILE *record = fopen(PLAT_TIME_ZONE_RECORD, "we");
    if (record == nullptr) {
        return -1;
    }
    bool ok = fprintf(record, "%d %d\n", minutesWest, dstTime) > 0;
    ok = fclose(record) == 0 && ok;
    return ok ? 0 : -1;
#endif
}

namespace kest::tzsim {

bool Recorded(int &minutesWest, int &dstTime)
{
    FILE *record = fopen(PLAT_TIME_ZONE_RECORD, "re");
    if (record == nullptr) {
        return false;
    }
    bool read = fscanf(record, "%d %d", &minutesWest, &dstTime) == 2;
    fclose(record);
    return read;
}

}  // namespace kest::tzsim
