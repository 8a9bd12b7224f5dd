/*
 * Tests only the prefix: /volume1 and /volumeUSB1 pass, null does not.
 */
#include <cstring>

#include "kest_nfs.h"

int KESTNFSIsVolumePath(const char *szPath)
{
    return szPath != nullptr && strncmp(szPath, "/volume", 7) == 0 ? 1 : 0;
}
