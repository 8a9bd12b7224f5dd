/*
 * Looks up the unit's unique key in a table of model names. The result is static text that the
 * caller must not free.
 */
#include <cstring>

#include "expansion-units/ebox_info_file.h"

namespace ebox = kest::disks::ebox;

const char *KESTEBox3xxxUniqueGet(KEST_EBOX_HANDLE *pHandle)
{
    // KESTEBox3xxxWhichFanErr compares model names from the UniqueGet slot with literal text, so a
    // changed spelling here must be changed there too.
    static const struct {
        const char *unique;
        const char *model;
    } kModels[] = {
        {"QR710", "Kestrava-QR710"},       {"QR7", "Kestrava-QR7"},
        {"QE710", "Kestrava-QE710"},       {"QE713", "Kestrava-QE713"},
        {"QE7", "Kestrava-QE7"},           {"QE1811", "Kestrava-QE1811"},
        {"QR1811rp", "Kestrava-QR1811rp"}, {"QR1811", "Kestrava-QR1811"},
        {"QE313", "Kestrava-QE313"},
    };
    char unique[ebox::kIdSize];
    if (pHandle == nullptr || !ebox::InfoKey(pHandle, ebox::kKeyUnique, unique, sizeof unique)) {
        return KEST_EBOX_UNKNOWN_MODEL;
    }
    for (const auto &known : kModels) {
        // The whole key must match, so QR1811 and QR1811rp stay apart in any table order.
        if (strcmp(unique, known.unique) == 0) {
            return known.model;
        }
    }
    return KEST_EBOX_UNKNOWN_MODEL;
}
