/*
 * Builds a list of the volume spaces with their device, sizes and mount state, sorted by number.
 * Each space record becomes one node pushed onto the front of the list, and the sort afterwards
 * puts the nodes in order. If one node fails, the nodes built so far are freed, so the caller gets
 * no partial list. The caller owns the result and releases it with KESTMountVolInfoFree. Null
 * means either a failure or that there are no volumes.
 */
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "kest_fs.h"
#include "kest_space.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "volinfo_node.h"

namespace {

// The node of one volume space; null after a failure (logged).
KESTVOLINFOLIST *NodeOfSpace(const SPACE_INFO *space)
{
    // The zeroed memory already describes an unmounted volume: mounted, writable and both sizes
    // stay 0 unless the file system query below succeeds.
    auto *node = static_cast<KESTVOLINFOLIST *>(calloc(1, sizeof(KESTVOLINFOLIST)));
    if (node == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    KEST_VOLUME_NUM volume;
    if (KESTVolumePathNumParse(space->szSpacePath, &volume) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse volume path: %s", space->szSpacePath);
        free(node);
        return nullptr;
    }
    node->number = volume.number;
    node->type = volume.type;
    node->containerType = space->containerType;
    if (!kest::disks::SetNodeTexts(node, space->szSpacePath,
                                   space->szTopLayerDev[0] != '\0' ? space->szTopLayerDev
                                                                   : space->szDevPath)) {
        free(node);
        return nullptr;
    }
    FS_INFO *info = nullptr;
    if (FSInfoGet(space->szSpacePath, &info) == 1 && info != nullptr) {
        node->mounted = 1;
        node->freeBytes = info->ullAvail;
        node->totalBytes = info->ullTotal;
        node->fsId = info->fsId;
        // The conditional binds more loosely than ||, so an unusable space or read-only access,
        // either one, gives 0.
        node->writable =
            KESTSpaceIsUnusable(space) == 1 || info->access == KEST_FS_ACCESS_RO ? 0 : 1;
    } else {
        node->fsId = KEST_FS_UNKNOWN;
    }
    // Both branches come through here, so info may still be null.
    FSInfoFree(info);
    return node;
}

// By number: each later node with a smaller number than the one at a
// position is swapped into it, the scan going on from there.
void SortByNumber(KESTVOLINFOLIST *list)
{
    for (KESTVOLINFOLIST *at = list; at != nullptr; at = at->pNext) {
        for (KESTVOLINFOLIST *later = at->pNext; later != nullptr; later = later->pNext) {
            // With 3, 1, 2 the first position takes 1, leaving 1, 3, 2; the second then takes 2,
            // leaving 1, 2, 3. Equal numbers are not exchanged.
            if (later->number < at->number) {
                // The nodes trade places; the links stay where they are.
                std::swap(*at, *later);
                // The first swap moved the links along with the contents, and this one puts them
                // back. When the two are neighbours, later would otherwise point at itself and the
                // scan would never end.
                std::swap(at->pNext, later->pNext);
            }
        }
    }
}

}  // namespace

KESTVOLINFOLIST *KESTMountVolInfoEnum(KESTVOLINFOLIST *)
{
    SPACE_INFO *spaces = nullptr;
    if (KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &spaces) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to enum volume info");
        return nullptr;
    }
    KESTVOLINFOLIST *list = nullptr;
    for (const SPACE_INFO *space = spaces; space != nullptr; space = space->pNext) {
        KESTVOLINFOLIST *node = NodeOfSpace(space);
        if (node == nullptr) {
            KESTMountVolInfoFree(list);
            KESTSpaceInfoFree(spaces);
            return nullptr;
        }
        node->pNext = list;
        list = node;
    }
    KESTSpaceInfoFree(spaces);
    SortByNumber(list);
    return list;
}
