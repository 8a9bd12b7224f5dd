// Names no space or build uses yet: volume paths, md devices, volume groups, reuse ids.

#include <cstdio>
#include <functional>
#include <memory>
#include <glob.h>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_bios.h"
#include "kest_raid.h"
#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

namespace {

// Whether a name is in use.
using Taken = std::function<bool(const std::string &)>;

// The printf format of a sort of name and the numbers to try, `last` included.
struct Kind {
    const char *format;
    int first;
    int last;  // 0: no end
};

// Lets a unique_ptr own a space list, so that GroupSpaceTaken frees it on each return path.
struct SpaceListFree {
    void operator()(SPACE_INFO *list) const { KESTSpaceInfoFree(list); }
};

// Reads the volume paths once into a set. The test keeps its own copy of that set, so the space
// list can be freed before the function returns.
bool VolumeTaken(Taken *taken)
{
    SPACE_INFO *volumes = nullptr;
    if (KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &volumes) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum volume info");
        return false;
    }
    std::set<std::string> paths;
    for (const SPACE_INFO *space = volumes; space != nullptr; space = space->pNext) {
        paths.insert(space->szSpacePath);
    }
    KESTSpaceInfoFree(volumes);
    *taken = [paths](const std::string &name) { return paths.count(name) != 0; };
    return true;
}

// Builds the test from two sources: the arrays that are running and those claimed in the build
// file by other processes. If either can't be read, there is no test and the caller offers no
// names.
bool MdTaken(Taken *taken)
{
    PQLIBSZLIST running = QLIBCSzListAlloc(256);
    if (running == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=0x%X.\n", QLIBCErrGet());
        return false;
    }
    if (KESTRaidPathEnum(&running) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum RAID path");
        QLIBCSzListFree(running);
        return false;
    }
    // The names are copied out because the list is freed before the test runs.
    std::vector<std::string> paths;
    for (int i = 0; i < QLIBCSzListCount(running); ++i) {
        paths.emplace_back(QLIBCSzListItem(running, i));
    }
    QLIBCSzListFree(running);
    SPACE_BUILD_INFO *builds = nullptr;
    if (KESTSpaceBuildFileGet(&builds) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to parse building space file");
        return false;
    }
    // Our own build does not claim the array we are about to name.
    std::set<std::string> claimed;
    for (const SPACE_BUILD_INFO *build = builds; build != nullptr; build = build->pNext) {
        if (build->pid != getpid()) {
            claimed.insert(build->szSpacePath);
        }
    }
    KESTSpaceBuildFileObjectFree(builds);
    *taken = [paths, claimed](const std::string &name) {
        // The comparison ignores case, so the running arrays are scanned one by one; a set lookup
        // would need an exact match. Claimed paths below are matched exactly.
        for (const std::string &path : paths) {
            if (strcasecmp(path.c_str(), name.c_str()) == 0) {
                return true;
            }
        }
        return claimed.count(name) != 0;
    };
    return true;
}

// Looks for traces of a group under /dev: a node at its own path, or device-mapper nodes of its
// volumes.
bool GroupNodeTaken(const std::string &name)
{
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        return true;
    }
    // Dropping the five characters of "/dev/" turns "/dev/vg1" into the pattern
    // "/dev/mapper/vg1-*". The dash keeps vg1 from matching the nodes of vg10. Names shorter than
    // five characters would make substr throw.
    std::string pattern = "/dev/mapper/" + name.substr(5) + "-*";
    glob_t found = {};
    bool matched = glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    // glob may have allocated results, so they are released whether or not anything matched.
    globfree(&found);
    return matched;
}

// A group path is in use while any volume, LUN or pool has it as its device
// or pool; the spaces are read again for every candidate.
bool GroupSpaceTaken(const std::string &name)
{
    SPACE_INFO *spaces = nullptr;
    if (KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI | SPACE_TYPE_POOL, &spaces) <
        0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum pool info");
        return false;
    }
    std::unique_ptr<SPACE_INFO, SpaceListFree> owned(spaces);
    // Each filter starts zeroed and sets a single field, so device and pool are searched
    // separately and a hit in either is enough.
    SPACE_FILTER byDevice = {};
    byDevice.szDevPath = name.c_str();
    int found = KESTSpaceInfoSearch(spaces, &byDevice, nullptr);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to search specified space path: %s", name.c_str());
    }
    if (found == 1) {
        return true;
    }
    SPACE_FILTER byPool = {};
    byPool.szPoolPath = name.c_str();
    found = KESTSpaceInfoSearch(spaces, &byPool, nullptr);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to search specified pool path: %s", name.c_str());
    }
    return found == 1;
}

// Collects the reuse ids from the space metadata into a set that the test copies, in the same way
// as VolumeTaken.
bool ReuseTaken(Taken *taken)
{
    SPACE_META *records = nullptr;
    if (KESTSpaceMetaEnum(nullptr, &records) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum space meta");
        return false;
    }
    std::set<std::string> ids;
    for (const SPACE_META *meta = records; meta != nullptr; meta = meta->pNext) {
        ids.insert(meta->szReuseSpaceId);
    }
    KESTSpaceMetaFree(records);
    *taken = [ids](const std::string &name) { return ids.count(name) != 0; };
    return true;
}

bool SsdTaken(Taken *taken)
{
    VSPACE_CONF_ENTRY *conf = nullptr;
    if (KESTVirtualSpaceConfEnum(&conf) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to enum virtual space conf. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    // The flash-cache layer keeps no configuration records on this system,
    // so no cache name is in use.
    KESTVirtualSpaceConfFree(conf);
    *taken = [](const std::string &) { return false; };
    return true;
}

}  // namespace

// Appends up to `count` free names of the given kind to the caller's list, lowest numbers first. A
// switch picks the test for the kind, and the loop then tries number after number against it. A
// return of 0 does not promise `count` names: the md range can run out, and a count below 1 or
// unreadable data adds none.
int KESTSpacePathUnusedGet(int kind, int count, PQLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    // Indexed by kind - 1, so the rows must follow the numeric order of the SPACE_UNUSED
    // constants. Both group rows share a format and differ in their start: 1 for plain groups,
    // 1000 for pool groups.
    static const Kind kKinds[] = {
        {"/volume%d", 1, 0}, {"/dev/md%d", 2, SPACE_UNUSED_MD_LAST},
        {"/dev/vg%d", 1, 0}, {"/dev/vg%d", 1000, 0},
        {"reuse_%d", 1, 0},  {"ssd_%d", 1, 0},
    };
    if (kind < SPACE_UNUSED_VOLUME || kind > SPACE_UNUSED_SSD) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: type=%d", kind);
        return -1;
    }
    if (count < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters, pathCount: %d", count);
        return 0;
    }
    // A copy, because the start number may be changed below while the table is shared by all
    // calls.
    Kind names = kKinds[kind - 1];
    Taken taken;
    bool readable = true;
    switch (kind) {
    case SPACE_UNUSED_VOLUME:
        // /volume1 belongs to the first expansion unit's disk on such a model.
        if (!QLIBCConfSupportRaid() && KESTEBoxIsSupported() == 1) {
            names.first = 2;
        }
        readable = VolumeTaken(&taken);
        break;
    case SPACE_UNUSED_MD:
        readable = MdTaken(&taken);
        break;
    case SPACE_UNUSED_VG:
    case SPACE_UNUSED_POOL_VG:
        // Nothing is read ahead for groups: each candidate is checked against the device nodes
        // first, and the spaces are read only if no node was found.
        taken = [](const std::string &name) {
            return GroupNodeTaken(name) || GroupSpaceTaken(name);
        };
        break;
    case SPACE_UNUSED_REUSE:
        readable = ReuseTaken(&taken);
        break;
    default:
        readable = SsdTaken(&taken);
        break;
    }
    // Without its data the test was never set, and calling an empty std::function would throw.
    if (!readable) {
        return 0;
    }
    // With volumes 1 and 3 in use and a count of 2, the loop skips 1, adds /volume2, skips 3, adds
    // /volume4 and stops.
    for (int number = names.first; count > 0 && (names.last == 0 || number <= names.last);
         ++number) {
        char name[64];
        snprintf(name, sizeof name, names.format, number);
        if (taken(name)) {
            continue;
        }
        // Names pushed before a failure stay in the list although the result is -1.
        if (QLIBCSzListPush(ppList, name) < 0) {
            return -1;
        }
        --count;
    }
    return 0;
}
