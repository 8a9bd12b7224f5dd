#include "kest_partition.h"

uint64_t KESTPartitionReservedSizeGet(int version)
{
    // Partitions 1 and 2 and the data gap of the version's RAID row.
    switch (version) {
    case 1:
        return 2634660;
    case 2:
        return 6281415;
    case 6:
        return 9430155;
    default:
        return 9437184;
    }
}
