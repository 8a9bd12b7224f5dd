/*
 * Looks up attribute 190 in a values table; -1 when absent.
 */
#include "kest_smart.h"
#include "smart_attribute.h"

int KESTSmartctlAttrib190Get(const unsigned char *pValues)
{
    return kest::disks::AttributeRawValue(pValues, 190);
}
