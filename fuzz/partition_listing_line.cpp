// The partitioning tool's line of one partition ("sfdisk -l -uS -N<n>"), as
// the partition reader takes it: the first line, in 256 bytes. A line that
// reads is written again from its numbers and reads back the same.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "partitions/partition_listing_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\n') + 1).substr(0, 255);
    text = text.substr(0, text.find('\0'));
    // A copy of its own size, so that a read past its end is seen.
    std::vector<char> line(text.c_str(), text.c_str() + text.size() + 1);
    uint64_t start = 0;
    uint64_t length = 0;
    uint32_t id = 0;
    if (!kest::disks::PartitionListingLineParse(line.data(), &start, &length, &id)) {
        return 0;
    }
    char again[128];
    snprintf(again, sizeof again, "/dev/sdb3 %" PRIu64 " %" PRIu64 " %" PRIx32 " *\n", start,
             length, id);
    uint64_t start2 = 1;
    uint64_t length2 = 1;
    uint32_t id2 = 1;
    KEST_FUZZ_CHECK(kest::disks::PartitionListingLineParse(again, &start2, &length2, &id2));
    KEST_FUZZ_CHECK(start2 == start && length2 == length && id2 == id);
    return 0;
}
