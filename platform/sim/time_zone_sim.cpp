/*
 * Keeps a time zone as a line of two decimal numbers in PLAT_TIME_ZONE_RECORD, which Record
 * replaces and Recorded parses back.
 */
#include <cstdio>

#include "plat_time_zone_sim.h"
#include "time_zone_sim_device.h"

namespace kest::tzsim {

namespace device {

int Record(int minutesWest, int dstTime)
{
    FILE *record = fopen(PLAT_TIME_ZONE_RECORD, "we");
    if (record == nullptr) {
        return -1;
    }
    bool ok = fprintf(record, "%d %d\n", minutesWest, dstTime) > 0;
    // fclose stands first so that it runs even after a failed print; its flush can fail too.
    ok = fclose(record) == 0 && ok;
    return ok ? 0 : -1;
}

}  // namespace device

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
