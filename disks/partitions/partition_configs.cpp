#include <cctype>
#include <cstdio>
#include <cstring>

#include "kest_partition.h"
#include "partition_listing_line.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr uint64_t kNoPartition = ~0ull;

// The disk name goes onto a shell line: only a plain device name may.
bool IsPlainDeviceName(const char *name)
{
    if (*name == '\0') {
        return false;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        if (!isalnum(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t RCPartitionConfigs(int iPartNo, const char *szDisk, uint64_t *pStart, uint32_t *pTypeId)
{
    if (iPartNo <= 0 || szDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return kNoPartition;
    }
    const char *name = strncmp(szDisk, "/dev/", 5) == 0 ? szDisk + 5 : szDisk;
    char command[64];
    int length = 0;
    if (IsPlainDeviceName(name)) {
        length = snprintf(command, sizeof command, "/sbin/sfdisk -l -uS -N%d /dev/%s 2>/dev/null",
                          iPartNo, name);
    }
    if (length <= 0 || static_cast<size_t>(length) >= sizeof command) {
        QLIB_LOG(LOG_ERR, "%s:%d bad disk name [%s]", szDisk);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return kNoPartition;
    }

    FILE *listing = popen(command, "r");
    if (listing == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return kNoPartition;
    }
    char line[256];
    bool haveLine = fgets(line, sizeof line, listing) != nullptr;
    pclose(listing);
    if (!haveLine) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return kNoPartition;
    }

    uint64_t start = 0;
    uint64_t size = 0;
    uint32_t typeId = 0;
    if (!kest::disks::PartitionListingLineParse(line, &start, &size, &typeId)) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return kNoPartition;
    }
    if (pStart != nullptr) {
        *pStart = start;
    }
    if (pTypeId != nullptr) {
        *pTypeId = typeId;
    }
    return size;
}
