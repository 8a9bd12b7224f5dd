#include "kestautopower.h"

namespace {

// Where each field's byte lies in a packed entry.
int Shift(int field)
{
    switch (field) {
    case KEST_POWER_FIELD_ENABLED:
        return 24;
    case KEST_POWER_FIELD_MASK:
        return 16;
    case KEST_POWER_FIELD_HOUR:
        return 8;
    case KEST_POWER_FIELD_MINUTE:
        return 0;
    default:
        return -1;
    }
}

}  // namespace

int auto_power_field_get(int32_t value, int field)
{
    int shift = Shift(field);
    if (shift < 0) {
        return 0;
    }
    // Whole bytes, as they stand: the writer never sets the bits above a
    // field's width, a hand-edited file may.
    return static_cast<int>((static_cast<uint32_t>(value) >> shift) & 0xFF);
}
