/*
 * Volume enumeration is answered from a list the test sets, kept in file-level state with a switch
 * that makes it fail. The enumeration by type turns each matching record into a SPACE_INFO node;
 * the filtered one calls it for volumes, then keeps or frees each node, so both share the same
 * records and the same failure switch.
 */
#include "space_list_double.h"

#include <cstdio>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::test {

namespace {

std::vector<SpaceRecord> gSpaces;
bool gFailing = false;

}  // namespace

void SetSpaces(const std::vector<SpaceRecord> &spaces)
{
    gSpaces = spaces;
}

void FailSpaceEnum(bool failing)
{
    gFailing = failing;
}

}  // namespace kest::test

int KESTSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList)
{
    // The caller has to pass a list head that is null; one already holding nodes is refused, not
    // extended.
    if (ppList == nullptr || *ppList != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Unlike the parameter check, this failure sets no error code.
    if (kest::test::gFailing) {
        return -1;
    }
    int count = 0;
    for (const kest::test::SpaceRecord &record : kest::test::gSpaces) {
        // The mask is a set of type bits: one shared bit is enough for a record to be listed.
        if ((record.spaceType & typeMask) == 0) {
            continue;
        }
        SPACE_INFO *space = KESTSpaceInfoAlloc();
        if (space == nullptr) {
            // A failed allocation gives up the nodes built so far, so the caller gets either the
            // whole list or null.
            KESTSpaceInfoFree(*ppList);
            *ppList = nullptr;
            return -1;
        }
        snprintf(space->szSpacePath, sizeof space->szSpacePath, "%s", record.spacePath.c_str());
        snprintf(space->szDevPath, sizeof space->szDevPath, "%s", record.devPath.c_str());
        snprintf(space->szPoolPath, sizeof space->szPoolPath, "%s", record.devPath.c_str());
        snprintf(space->szTopLayerDev, sizeof space->szTopLayerDev, "%s",
                 record.topLayerDev.c_str());
        space->containerType = record.containerType;
        space->status.flags = record.flags;
        space->spaceType = record.spaceType;
        KESTSpaceInfoPush(ppList, space);
        ++count;
    }
    return count;
}

int KESTSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList)
{
    if (ppList == nullptr || *ppList != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *all = nullptr;
    if (KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &all) < 0) {
        return -1;
    }
    int count = 0;
    while (all != nullptr) {
        // Each node is detached before it is pushed or freed, so it belongs to one list at a time;
        // the loop relies on the split moving `all` on.
        SPACE_INFO *space = KESTSpaceSplitFromList(&all, all);
        // A null filter keeps every volume; with a filter, any answer but 1 drops the node.
        if (pFilter == nullptr || KESTSpaceFilterMatch(pFilter, space) == 1) {
            KESTSpaceInfoPush(ppList, space);
            ++count;
        } else {
            KESTSpaceInfoFree(space);
        }
    }
    return count;
}
