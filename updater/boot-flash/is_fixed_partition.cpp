/*
 * Tells by a case-insensitive match on the whole name whether a partition is a fixed one; a null
 * name is not.
 */
#include <strings.h>

#include "updt_patch.h"

int UPDTIsFixedPartition(const char *name)
{
    static const char *const kFixed[] = {"kestcfg", "vendor", "RedBoot Config", "FIS Directory"};
    if (name == nullptr) {
        return 0;
    }
    for (const char *fixed : kFixed) {
        if (strcasecmp(fixed, name) == 0) {
            return 1;
        }
    }
    return 0;
}
