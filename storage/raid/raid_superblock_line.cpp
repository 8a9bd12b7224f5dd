#include "raid_superblock_line.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "md_names.h"
#include "qlib_str.h"

namespace {

using kest::storage::RaidSbLineFault;
using kest::storage::RaidSbLineResult;

// A level the superblock names otherwise reads as RAID 5.
int LevelOf(const char *text)
{
    int level = 0;
    size_t length = 0;
    return kest::storage::RaidLevelAtStart(text, &level, &length) && text[length] == '\0'
               ? level
               : RAID_LEVEL_RAID5;
}

// The md number of a name ("host:3") or preferred minor ("3"): the number
// after the last colon. A name that names no number is no array of ours.
bool MdNumberOfName(const char *value, int *number)
{
    const char *colon = strrchr(value, ':');
    const char *digits = colon != nullptr ? colon + 1 : value;
    while (*digits == ' ' || *digits == '\t') {
        ++digits;
    }
    if (!isdigit(static_cast<unsigned char>(*digits))) {
        return false;
    }
    *number = atoi(digits);
    return true;
}

// "262144 sectors" into 262144; 0 for a count that does not read, which
// callers take as not known.
uint64_t SectorsOf(const char *value)
{
    if (!isdigit(static_cast<unsigned char>(*value))) {
        return 0;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long sectors = strtoull(value, &end, 10);
    if (errno != 0 || (*end != '\0' && strcmp(end, " sectors") != 0)) {
        return 0;
    }
    return sectors;
}

// One "key : value" line into the record.
RaidSbLineResult ParsePair(char *key, char *value, RAID_SUPERBLOCK *sb)
{
    if (strcmp(key, "Version") == 0) {
        char *dot = strchr(value, '.');
        if (dot == nullptr) {
            return {RaidSbLineFault::kVersion, key, value};
        }
        *dot = '\0';
        sb->majorVersion = atoi(value);
        sb->minorVersion = atoi(dot + 1);
    } else if (strcmp(key, "Array UUID") == 0 || strcmp(key, "UUID") == 0) {
        value[strcspn(value, "(")] = '\0';
        QLIBCStrTrimSpace(value, nullptr);
        snprintf(sb->szUUID, sizeof sb->szUUID, "%s", value);
    } else if (strcmp(key, "Raid Devices") == 0) {
        sb->raidDevices = atoi(value);
    } else if (strcmp(key, "Raid Level") == 0) {
        sb->level = LevelOf(value);
    } else if (strcmp(key, "Name") == 0 || strcmp(key, "Preferred Minor") == 0) {
        int number = 0;
        if (MdNumberOfName(value, &number)) {
            snprintf(sb->szDevPath, sizeof sb->szDevPath, "/dev/md%d", number);
        }
    } else if (strcmp(key, "Device Role") == 0) {
        if (strncmp(value, "Active device ", 14) == 0) {
            sb->deviceRole = atoi(value + 14);
        } else if (strncmp(value, "spare", 5) == 0) {
            sb->deviceRole = -1;
        } else {
            return {RaidSbLineFault::kRole, key, value};
        }
    } else if (strcmp(key, "Events") == 0) {
        sb->events = atoi(value);
    } else if (strcmp(key, "Data Offset") == 0) {
        sb->dataOffset = SectorsOf(value);
    }
    return {};
}

}  // namespace

RaidSbLineResult kest::storage::RaidSuperblockLineParse(char *line, RAID_SUPERBLOCK *sb)
{
    char *colon = strchr(line, ':');
    if (colon != nullptr) {
        *colon = '\0';
        char *key = line;
        char *value = colon + 1;
        if (QLIBCStrTrimSpace(key, nullptr) < 0 || QLIBCStrTrimSpace(value, nullptr) < 0) {
            return {RaidSbLineFault::kTrimPair, key, value};
        }
        return ParsePair(key, value, sb);
    }
    if (strncmp(line, "this", 4) == 0) {
        // The old format's line of this member: its number first.
        char *rest = line + 4;
        if (QLIBCStrTrimSpace(rest, nullptr) < 0) {
            return {RaidSbLineFault::kTrimThis, nullptr, rest};
        }
        sb->deviceRole = atoi(rest);
    }
    return {};
}
