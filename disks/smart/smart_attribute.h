#ifndef KEST_DISKS_SMART_ATTRIBUTE_H
#define KEST_DISKS_SMART_ATTRIBUTE_H

#include <cstdlib>
#include <cstring>

#include "kest_smart.h"

namespace kest::disks {

// The raw value of the first entry of a values table with the id, read back
// from its decimal text; -1 when no entry has it.
inline int AttributeRawValue(const unsigned char *values, uint8_t id)
{
    if (values == nullptr) {
        return -1;
    }
    for (int i = 0; i < KEST_SMART_ATTRIBUTES; ++i) {
        KEST_SMART_ATTRIBUTE entry;
        memcpy(&entry, values + KEST_SMART_ATTRIBUTES_OFFSET + i * sizeof entry, sizeof entry);
        if (entry.id == id) {
            char text[16];
            KESTSmartctlAttribRawValueParse(text, &entry);
            return atoi(text);
        }
    }
    return -1;
}

}  // namespace kest::disks

#endif
