/*
 * Reads a partition's md superblock by running mdadm -E and parsing its output line by line.
 * ParseLine hands each line to RaidSuperblockLineParse along with the record, and turns a fault
 * into a log entry and -1. The result is 1 when there was output to read, 0 when there was none,
 * and -1 on failure.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "raid_superblock_line.h"
#include "commands/storage_command.h"

namespace {

// A line over 1023 characters would arrive from fgets in pieces, each parsed as a line of its own.
constexpr size_t kLineMax = 1024;

// One line into the record: 0, or -1 for a line that does not read (logged).
int ParseLine(char *line, RAID_SUPERBLOCK *sb)
{
    using kest::storage::RaidSbLineFault;
    const kest::storage::RaidSbLineResult read = kest::storage::RaidSuperblockLineParse(line, sb);
    switch (read.fault) {
    case RaidSbLineFault::kNone:
        return 0;
    // The trim faults return at once without setting an error code here; the version and role
    // faults go on to set the bad format code.
    case RaidSbLineFault::kTrimPair:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to trim key:'%s' or val: '%s'.", read.key, read.value);
        return -1;
    case RaidSbLineFault::kTrimThis:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to trim val: '%s'.", read.value);
        return -1;
    case RaidSbLineFault::kVersion:
        QLIB_LOG(LOG_ERR, "%s:%d bad version format: '%s'.", read.value);
        break;
    case RaidSbLineFault::kRole:
        QLIB_LOG(LOG_ERR, "%s:%d bad device order format: '%s'.", read.value);
        break;
    }
    QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
    return -1;
}

}  // namespace

int KESTRaidSuperblockGet(const char *szPartPath, RAID_SUPERBLOCK *pSuperblock)
{
    if (szPartPath == nullptr || pSuperblock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput mdadm({"/sbin/mdadm", "-E", szPartPath});
    if (!mdadm.Started()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to popen cmd = '/sbin/mdadm -E %s 2>/dev/null', errno=%m.",
                 szPartPath);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    int result = 0;
    char line[kLineMax];
    while (fgets(line, sizeof line, mdadm.Stream()) != nullptr) {
        result = 1;
        line[strcspn(line, "\n")] = '\0';
        // Earlier lines have already gone into the record, so after -1 it may be partly filled.
        if (ParseLine(line, pSuperblock) != 0) {
            return -1;
        }
    }
    return result;
}
