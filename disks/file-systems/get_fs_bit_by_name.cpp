/*
 * Turns a name into a mask bit: id 3 gives 8.
 */
#include "fs_kinds.h"
#include "kest_fs.h"

int KESTGetFSBitByName(const char *szName)
{
    int id = szName != nullptr ? kest::disks::FSIdOfName(szName) : -1;
    return id < 0 ? 0 : 1 << id;
}
