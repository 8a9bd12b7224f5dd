/*
 * Looks up one key each in the zone list and the clock file, using fixed buffers; an absent key
 * and a failed read end the same way, as only a positive result counts.
 */
#include "zone_files.h"

#include <strings.h>

#include "qlib_file.h"

bool kest::services::ZoneListText(const char *list, const char *zone, std::string *text)
{
    char found[80];
    // On failure text keeps whatever the caller had in it.
    if (QLIBCFileGetKeyValue(list, zone, found, sizeof found, 0) <= 0) {
        return false;
    }
    *text = found;
    return true;
}

int kest::services::ClockDaylightFlag(const char *clock)
{
    char value[64];
    if (QLIBCFileGetKeyValue(clock, "UTC", value, sizeof value, 0) <= 0) {
        return -1;
    }
    return strcasecmp(value, "true") == 0 ? 1 : 0;
}
