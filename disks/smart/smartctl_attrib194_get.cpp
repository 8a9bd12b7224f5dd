/*
 * Looks up attribute 194 in a values table; -1 when absent.
 */
#include "kest_smart.h"
#include "smart_attribute.h"

int KESTSmartctlAttrib194Get(const unsigned char *pValues)
{
    return kest::disks::AttributeRawValue(pValues, 194);
}
