#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kest_partition.h"
#include "partition_listing_line.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr uint64_t kNoPartition = ~0ull;
// The listing's command line as logs showed it had room for 63 characters:
// a longer one was refused, and still is.
constexpr size_t kLongestCommand = 63;

// Only a plain device name is asked about.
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
    const std::vector<std::string> argv = {
        "/sbin/sfdisk", "-l", "-uS", "-N" + std::to_string(iPartNo), std::string("/dev/") + name};
    if (!IsPlainDeviceName(name) ||
        kest::core::CommandText(argv, " 2>/dev/null").size() > kLongestCommand) {
        QLIB_LOG(LOG_ERR, "%s:%d bad disk name [%s]", szDisk);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return kNoPartition;
    }

    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kPipe;
    kest::core::Program listing;
    const bool started = listing.Start(argv, options);
    // A tool that cannot be run lists nothing, so the partition is not found
    // (QLIB_ERR_NOT_FOUND); only a run that could not be set up is a failure to open.
    if (!started && !listing.Wait().execFailed) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return kNoPartition;
    }
    char line[256];
    bool haveLine = started && fgets(line, sizeof line, listing.OutputStream()) != nullptr;
    listing.Wait();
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
