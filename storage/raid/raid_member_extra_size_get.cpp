#include "kest_raid.h"

uint64_t KESTRaidMemberExtraSizeGet(void)
{
    // What a member holds beyond the data it gives the array: its superblock
    // and bitmap room.
    return 65536;
}
