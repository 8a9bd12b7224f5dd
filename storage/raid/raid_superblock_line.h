#ifndef KEST_STORAGE_RAID_SUPERBLOCK_LINE_H
#define KEST_STORAGE_RAID_SUPERBLOCK_LINE_H

// A line of the md tool's superblock listing ("mdadm -E"), as the superblock
// reader takes it.

#include "kest_raid.h"

namespace kest::storage {

// Why a line did not read; the reader logs it with the texts concerned.
enum class RaidSbLineFault {
    kNone,
    kTrimPair,  // key and value
    kTrimThis,  // value: the old format's member line
    kVersion,   // value: no "major.minor"
    kRole,      // value: neither an active slot nor a spare
};

struct RaidSbLineResult {
    RaidSbLineFault fault = RaidSbLineFault::kNone;
    const char *key = nullptr;
    const char *value = nullptr;
};

// One line, without its line end, into the record: a "key : value" line the
// record keeps, or the old format's "this" line. The line is cut and trimmed
// in place; the result's texts point into it.
RaidSbLineResult RaidSuperblockLineParse(char *line, RAID_SUPERBLOCK *sb);

}  // namespace kest::storage

#endif
