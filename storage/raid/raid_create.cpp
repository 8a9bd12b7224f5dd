/*
 * Turns a creation spec into one mdadm create command and runs it. The level table supplies what
 * differs between levels, and the device list is filled up with "missing" when fewer disks are
 * given than the array is made for. The member size comes from the spec, else from a size hint
 * that the disks must be able to hold, else it is left to mdadm.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

// What mdadm needs to hear for one level. RAID0 and linear have no redundancy to bring in sync, so
// they do not take --assume-clean; a null layout adds no option.
struct LevelWords {
    int level;
    const char *text;
    bool spares;       // takes "-x<spares>"
    bool assumeClean;  // may be created as in sync
    const char *layout;
};

constexpr LevelWords kLevels[] = {
    {RAID_LEVEL_RAID0, "0", false, false, nullptr},
    {RAID_LEVEL_RAID1, "1", true, true, nullptr},
    {RAID_LEVEL_RAID5, "5", true, true, nullptr},
    {RAID_LEVEL_RAID6, "6", true, true, nullptr},
    {RAID_LEVEL_RAID10, "10", false, true, "-pn2"},
    {RAID_LEVEL_LINEAR, "linear", false, false, nullptr},
};

// An unknown level gives an empty level text, which mdadm refuses.
LevelWords WordsOf(int level)
{
    for (const LevelWords &words : kLevels) {
        if (words.level == level) {
            return words;
        }
    }
    return {level, "", false, true, nullptr};
}

// The size hint in KB when every member can give it, else 0.
uint64_t HintedSizeKB(const QLIBSZLIST *members)
{
    uint64_t hintKB = 0;
    if (KESTRaidSizeHintGet(&hintKB) != 1) {
        return 0;
    }
    uint64_t smallest = 0;
    for (int i = 0; i < QLIBCSzListCount(members); ++i) {
        uint64_t sectors = 0;
        // Members whose size cannot be read do not take part in the minimum; if none can be read,
        // smallest stays 0 and no hint is used.
        if (KESTDiskSizeGet(QLIBCSzListItem(members, i), &sectors) > 0 && sectors > 0 &&
            (smallest == 0 || sectors < smallest)) {
            smallest = sectors;
        }
    }
    // Halving turns 512-byte sectors into KB. With a hint of 1000000, a smallest disk of 2000000
    // sectors just meets it, while 1999998 gives 999999 and so 0.
    return smallest != 0 && smallest / 2 >= hintKB ? hintKB : 0;
}

}  // namespace

int KESTRaidCreate(const RAID_CREATE_SPEC *pSpec)
{
    if (pSpec == nullptr || pSpec->szDevPath == nullptr || pSpec->pMembers == nullptr ||
        pSpec->spareCount < 0 || pSpec->raidDevices <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int listed = QLIBCSzListCount(pSpec->pMembers);
    // Places still to fill: 4 devices and 1 spare with 4 disks listed leave 1. A negative result
    // means more disks than places.
    int missing = pSpec->raidDevices + pSpec->spareCount - listed;
    // At least one listed disk must be more than a spare; this also rejects an empty list.
    if (pSpec->spareCount >= listed || missing < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    LevelWords level = WordsOf(pSpec->level);
    char version[32] = "1.2";
    if (pSpec->pMetaVersion != nullptr) {
        snprintf(version, sizeof version, "%d.%d", pSpec->pMetaVersion[0], pSpec->pMetaVersion[1]);
    }
    std::vector<std::string> argv = {"/sbin/mdadm", "-C", pSpec->szDevPath, "-e", version, "-amd"};
    // Skips the initial resync, unless the caller asked for one through noAssumeClean.
    if (pSpec->noAssumeClean == 0 && level.assumeClean) {
        argv.push_back("--assume-clean");
    }
    // Keeps mdadm from stopping to ask for confirmation, which nobody would answer here.
    argv.push_back("-R");
    argv.push_back(std::string("-l") + level.text);
    // mdadm refuses to create an array of a single device unless forced.
    if (pSpec->raidDevices == 1) {
        argv.push_back("-f");
    }
    argv.push_back("-n" + std::to_string(pSpec->raidDevices));
    if (level.layout != nullptr) {
        argv.push_back(level.layout);
    }
    if (level.spares) {
        argv.push_back("-x" + std::to_string(pSpec->spareCount));
    }
    uint64_t hintKB = pSpec->size == 0 ? HintedSizeKB(pSpec->pMembers) : 0;
    if (pSpec->size != 0 || hintKB != 0) {
        argv.push_back("-z");
        // -z counts in KB, so the spec's byte size is divided by 1024, while the hint is in KB
        // already.
        argv.push_back(std::to_string(pSpec->size != 0 ? pSpec->size / 1024 : hintKB));
    }
    if (pSpec->dataOffset != 0) {
        // The "s" suffix makes mdadm read the number as sectors.
        argv.push_back("--data-offset=" + std::to_string(pSpec->dataOffset) + "s");
    }
    for (int i = 0; i < listed; ++i) {
        argv.push_back(QLIBCSzListItem(pSpec->pMembers, i));
    }
    // Placeholders follow the real disks because mdadm assigns slots in argument order. The check
    // above keeps missing from being negative, so the cast holds.
    argv.insert(argv.end(), static_cast<size_t>(missing), "missing");
    return kest::storage::RunOrLog(argv, "%s:%d Failed to do '%s'", QLIB_SOURCE_FILE, __LINE__)
               ? 0
               : -1;
}
