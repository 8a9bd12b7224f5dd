/*
 * Carries a new space path, a new RAID uuid or both through everything that remembers the old
 * ones. The layers' own change operations run first, then the layer hash and its line in the file,
 * and last the SPACE_INFO in memory. That order matters because the earlier steps read the old
 * path and uuid from the space and its layers.
 */
#include <cstdio>
#include <cstring>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_action.h"

int KESTVirtualSpaceChangeAll(const VSPACE_CHANGE_ALL_ARGS *pArgs)
{
    QLIB_ARG_CHECK(pArgs != nullptr, 0, -1);
    QLIB_ARG_CHECK(pArgs->pSpace != nullptr, 0, -1);
    QLIB_ARG_CHECK(pArgs->flags != 0, pArgs->flags, -1);
    const int flags = pArgs->flags;
    SPACE_INFO *space = pArgs->pSpace;
    const bool newPath = (flags & VSPACE_CHANGE_SPACE_PATH) != 0;
    const bool newUuid = (flags & VSPACE_CHANGE_RAID_UUID) != 0;
    QLIB_ARG_CHECK(!newPath || pArgs->szNewSpacePath != nullptr, 0, -1);
    QLIB_ARG_CHECK(!newUuid || pArgs->szNewRaidUUID != nullptr, 0, -1);
    if (KESTVirtualSpaceCanDo(space, VSPACE_ACTION_CHANGE_ALL, VSPACE_TYPE_ALL, nullptr) != 1) {
        return -1;
    }
    kest::storage::vspace::SpaceLayers layers(space);
    if (!layers.Ok()) {
        return -1;
    }
    const char *uuid = layers.Uuid();
    PQLIBSZHASH &hash = layers.Hash();
    int mask = 0;
    if (KESTVirtualSpaceLayerNumGet(space, &mask) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // The space still holds its old path here, so a row's change operation can see the old values
    // in the space and the new ones in its arguments.
    VSpaceOpChange(space, flags, pArgs->szNewSpacePath, uuid, pArgs->szNewRaidUUID, mask);
    if (newPath) {
        QLIBCSzHashSetValue(&hash, VSPACE_KEY_REFERENCE, pArgs->szNewSpacePath);
    }
    if (newUuid) {
        // The line is written under the new uuid before the old key is removed, so the record is
        // not missing from the file in between.
        KESTVirtualSpaceLayerSet(pArgs->szNewRaidUUID, hash);
        // An array that kept its uuid keeps its line: removing the old key
        // would remove the one just written.
        if (strcmp(uuid, pArgs->szNewRaidUUID) != 0) {
            KESTVirtualSpaceLayerDelete(uuid, 1);
        }
    } else {
        // With only the path changed, the key stays and the line is rewritten with the new
        // reference.
        KESTVirtualSpaceLayerSet(uuid, hash);
    }
    if (newUuid) {
        // Only the first entry of the RAID list gets the new uuid.
        if (space->pRaidList != nullptr && space->pRaidList->pInfo != nullptr) {
            RAID_INFO *raid = space->pRaidList->pInfo;
            snprintf(raid->szUUID, sizeof raid->szUUID, "%s", pArgs->szNewRaidUUID);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Not found RAID. Failed to change RAID UUID [%s] of space [%s]",
                     pArgs->szNewRaidUUID, space->szSpacePath);
        }
    }
    if (newPath) {
        // This comes last since the steps above, the log message included, use the old path. A
        // path longer than the field is cut to fit and still terminated.
        snprintf(space->szSpacePath, sizeof space->szSpacePath, "%s", pArgs->szNewSpacePath);
    }
    return 0;
}
