#ifndef KEST_DISKS_PARTITION_LISTING_LINE_H
#define KEST_DISKS_PARTITION_LISTING_LINE_H

// A partition's line of the partitioning tool's listing in sectors
// ("sfdisk -l -uS -N<n>"): "device start size id ...".

#include <cstdint>

namespace kest::disks {

// The start, size and type id of the line: true, or false when it has fewer
// than four fields, the fourth is not followed by a blank, or start and size
// are no decimal (the id no hexadecimal) number of 64 (32) bits.
bool PartitionListingLineParse(const char *line, uint64_t *start, uint64_t *size, uint32_t *typeId);

}  // namespace kest::disks

#endif
