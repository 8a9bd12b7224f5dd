/*
 * Translates the Unique value of the info file into a model name; a failed read or a value not in
 * the table gives KEST_EBOX_UNKNOWN_MODEL.
 */
#include "ebox_9705.h"

namespace ebox = kest::disks::ebox;

const char *KESTEBox9705UniqueGet(KEST_EBOX_HANDLE *pHandle)
{
    static const struct {
        const char *unique;
        const char *model;
    } kModels[] = {
        {"QR713", "Kestrava-QR713"},
        {"QR1814", "Kestrava-QR1814"},
        {"QR1814rp", "Kestrava-QR1814rp"},
    };
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return KEST_EBOX_UNKNOWN_MODEL;
    }
    char unique[ebox::kIdSize];
    if (!ebox::InfoKey(pHandle, ebox::kKeyUnique, unique, sizeof unique)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return KEST_EBOX_UNKNOWN_MODEL;
    }
    // Whole strings are compared, so "QR1814rp" is not taken for "QR1814".
    for (const auto &known : kModels) {
        if (strcmp(unique, known.unique) == 0) {
            return known.model;
        }
    }
    return KEST_EBOX_UNKNOWN_MODEL;
}
