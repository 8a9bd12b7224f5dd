/*
 * Replaces one field inside a packed schedule entry and leaves the bits of the other fields alone.
 * The field number is first turned into a shift and a width mask, then the old byte is cleared and
 * the masked new one is put in its place.
 */
#include "kestautopower.h"
#include "qlib_err.h"

namespace {

struct Field {
    int shift;
    uint32_t width;  // the bits the field may use
};

bool FieldOf(int field, Field *pField)
{
    switch (field) {
    case KEST_POWER_FIELD_ENABLED:
        *pField = {24, 0x01};
        return true;
    case KEST_POWER_FIELD_MASK:
        *pField = {16, 0x7F};
        return true;
    case KEST_POWER_FIELD_HOUR:
        *pField = {8, 0x1F};
        return true;
    case KEST_POWER_FIELD_MINUTE:
        *pField = {0, 0x3F};
        return true;
    default:
        return false;
    }
}

}  // namespace

int auto_power_field_set(int32_t *pValue, int field, uint8_t byte)
{
    QLIB_ARG_CHECK(NULL != pValue, 0, -1);
    Field f;
    // An unknown field counts as success and leaves *pValue as it was.
    if (!FieldOf(field, &f)) {
        return 0;
    }
    // Hour 7 into 0x017F0000: bits 8 to 15 are cleared, 7 << 8 is 0x700, and the result is
    // 0x017F0700.
    uint32_t value = static_cast<uint32_t>(*pValue) & ~(0xFFu << f.shift);
    value |= (byte & f.width) << f.shift;
    *pValue = static_cast<int32_t>(value);
    return 0;
}
