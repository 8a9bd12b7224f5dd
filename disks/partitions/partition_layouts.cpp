/*
 * Holds the table of partition layouts, keyed by version, RAID flag and built-in storage flag. A
 * helper evaluated at compile time spreads the flat figures of a row over the nested record.
 */
#include "kest_partition.h"

namespace {

// All ones stands in for the start and size of partition 3, which no row fixes.
constexpr uint64_t kRest = ~0ull;

// Sizes 1 and 2 are stored twice, in the record itself and in its partition entries. In each row
// below start2 equals start1 + size1, for example 256 + 4980480 = 4980736, and a new row has to
// keep that.
constexpr KEST_PARTITION_LAYOUT Row(uint32_t version, uint32_t raid, uint64_t start1,
                                    uint64_t size1, uint32_t type1, uint64_t start2, uint64_t size2,
                                    uint32_t type2, uint64_t gap, uint32_t type3, uint32_t builtIn)
{
    return {
        version, raid,
        size1,   size2,
        gap,     {{start1, size1, type1, 0}, {start2, size2, type2, 0}, {kRest, kRest, type3, 0}},
        builtIn};
}

constexpr uint32_t kLinux = KEST_PARTITION_TYPE_LINUX;
constexpr uint32_t kSwap = KEST_PARTITION_TYPE_SWAP;
constexpr uint32_t kRaid = KEST_PARTITION_TYPE_RAID;

}  // namespace

// There never was a version 4.
const KEST_PARTITION_LAYOUT gKESTPartitionLayout[KEST_PARTITION_LAYOUT_COUNT] = {
    Row(1, 0, 63, 273042, kLinux, 273105, 787185, kSwap, 273042, kLinux, 0),
    Row(2, 0, 63, 4980087, kLinux, 4980150, 1044225, kSwap, 257040, kLinux, 0),
    Row(3, 0, 63, 530082, kLinux, 530145, 787185, kSwap, 16002, kLinux, 0),
    Row(5, 0, 63, 722862, kLinux, 722925, 594405, kSwap, 16002, kLinux, 0),
    Row(6, 0, 63, 4980087, kLinux, 4980150, 4192965, kSwap, 257040, kLinux, 0),
    Row(7, 0, 256, 4980480, kLinux, 4980736, 4194304, kSwap, 262144, kLinux, 0),
    Row(1, 1, 63, 1574307, kRaid, 1574370, 787185, kRaid, 273105, kRaid, 0),
    Row(2, 1, 63, 4980087, kRaid, 4980150, 1044225, kRaid, 257040, kRaid, 0),
    Row(6, 1, 63, 4980087, kRaid, 4980150, 4192965, kRaid, 257040, kRaid, 0),
    Row(7, 1, 256, 4980480, kRaid, 4980736, 4194304, kRaid, 262144, kRaid, 0),
    Row(7, 0, 256, 2097152, kLinux, 2097408, 3145728, kSwap, 262144, kLinux, 1),
};
