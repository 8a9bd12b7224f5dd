/*
 * Fixed answers: the name lookup fails and leaves its buffer unwritten.
 */
#include "disk_unit_interim.h"

int KESTEBoxUnitNameGetByDisk(const char *, char *, int)
{
    return -1;
}

int KESTEBoxIsSupported(void)
{
    return 0;
}
