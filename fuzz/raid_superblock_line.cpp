// What the md tool prints of a member's superblock ("mdadm -E"), read line
// by line as the superblock reader reads it (lines of up to 1023 bytes). The
// record holds only bounded texts, and a fault names texts of the line.

#include <cstdio>
#include <cstring>
#include <vector>

#include "raid/raid_superblock_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    FILE *listing = fmemopen(const_cast<uint8_t *>(data), size, "r");
    KEST_FUZZ_CHECK(listing != nullptr);
    RAID_SUPERBLOCK sb = {};
    char got[1024];
    while (fgets(got, sizeof got, listing) != nullptr) {
        got[strcspn(got, "\n")] = '\0';
        // A copy of its own size, so that a read past its end is seen.
        std::vector<char> line(got, got + strlen(got) + 1);
        const char *begin = line.data();
        const char *end = begin + line.size();
        const kest::storage::RaidSbLineResult read =
            kest::storage::RaidSuperblockLineParse(line.data(), &sb);
        KEST_FUZZ_CHECK(read.key == nullptr || (read.key >= begin && read.key < end));
        KEST_FUZZ_CHECK(read.value == nullptr || (read.value >= begin && read.value < end));
        KEST_FUZZ_CHECK(read.fault == kest::storage::RaidSbLineFault::kNone ||
                        read.value != nullptr);
    }
    fclose(listing);
    KEST_FUZZ_CHECK(memchr(sb.szUUID, '\0', sizeof sb.szUUID) != nullptr);
    KEST_FUZZ_CHECK(memchr(sb.szDevPath, '\0', sizeof sb.szDevPath) != nullptr);
    KEST_FUZZ_CHECK(sb.szDevPath[0] == '\0' || strncmp(sb.szDevPath, "/dev/md", 7) == 0);
    return 0;
}
