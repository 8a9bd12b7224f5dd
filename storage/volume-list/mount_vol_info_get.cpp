/*
 * Finds the volume that holds a path and fills the caller's node with its details. The leading
 * components of the path name the volume: for the USB and SATA types the file system mounted at
 * the cut path is queried, for other types the enumerated list is searched. The helpers answer 1,
 * 0 or -1; the entry point turns these into 0 for found and -1 for the rest, with an error of its
 * own when nothing was found.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kest_fs.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "volinfo_node.h"

namespace {

// The path cut after its `components`-th component into cut (at least one
// byte longer than the path): false when the path has fewer.
bool CutAfter(const char *path, int components, char *cut)
{
    // "/a/b/c" cut after 2 components gives "/a/b". "/a" and "/a/" have no second component and
    // give false, as does a doubled slash within the part to be cut.
    const char *end = path;
    for (int i = 0; i < components; ++i) {
        if (*end != '/' || end[1] == '\0' || end[1] == '/') {
            return false;
        }
        // Without a further slash this lands on the terminator, so the last component ends there
        // and another round fails the check on *end.
        end = strchrnul(end + 1, '/');
    }
    size_t length = static_cast<size_t>(end - path);
    memcpy(cut, path, length);
    cut[length] = '\0';
    return true;
}

// The node of the external volume mounted at mountPoint: 1, 0 when nothing
// is mounted there, -1.
int ExternalNode(const char *mountPoint, const KEST_VOLUME_NUM &volume, KESTVOLINFOLIST *node)
{
    FS_INFO *info = nullptr;
    int found = FSInfoGet(mountPoint, &info);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to FSInfoGet (%s)", mountPoint);
        return -1;
    }
    if (found == 0 || info == nullptr) {
        FSInfoFree(info);
        return 0;
    }
    // Cleared only once a mount is known, so a result of 0 leaves the caller's node as it was;
    // pNext ends up null.
    memset(node, 0, sizeof *node);
    node->number = volume.number;
    node->type = volume.type;
    node->containerType = KEST_VOLUME_CONTAINER_EXTERNAL;
    node->fsId = info->fsId;
    node->freeBytes = info->ullAvail;
    node->totalBytes = info->ullTotal;
    if (!kest::disks::SetNodeTexts(node, mountPoint, info->szDevice)) {
        FSInfoFree(info);
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    node->mounted = 1;
    node->writable = info->access == KEST_FS_ACCESS_RW ? 1 : 0;
    FSInfoFree(info);
    return 1;
}

int InternalNode(const char *volumePath, KESTVOLINFOLIST *node)
{
    // The list holds unmounted volumes too, so a match means that the volume exists; its mounted
    // field tells whether it is mounted.
    KESTVOLINFOLIST *list = KESTMountVolInfoEnum(nullptr);
    const KESTVOLINFOLIST *match = list;
    while (match != nullptr && strcmp(match->szPath, volumePath) != 0) {
        match = match->pNext;
    }
    if (match != nullptr) {
        *node = *match;
        // The copied link points into the list that is freed next, so it must not reach the
        // caller.
        node->pNext = nullptr;
    }
    KESTMountVolInfoFree(list);
    return match != nullptr ? 1 : 0;
}

}  // namespace

int KESTMountVolInfoGet(const char *szPath, KESTVOLINFOLIST *pNode)
{
    KEST_VOLUME_NUM volume;
    if (szPath == nullptr || pNode == nullptr || szPath[0] != '/' ||
        KESTVolumePathNumParse(szPath, &volume) != 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A cut is never longer than the path, so one buffer of the path's length plus the terminator
    // serves both attempts.
    std::unique_ptr<char, decltype(&free)> cut(static_cast<char *>(malloc(strlen(szPath) + 1)),
                                               free);
    if (!cut) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int found = 0;
    if (volume.type == KEST_VOLUME_USB || volume.type == KEST_VOLUME_SATA) {
        // A partition's share folder, else the whole disk's mount.
        if (CutAfter(szPath, 2, cut.get())) {
            found = ExternalNode(cut.get(), volume, pNode);
        }
        // Tried only on 0: a failed first query (-1) ends the search. A path of one component
        // fails the first cut with found still 0, so this is then its only query.
        if (found == 0 && CutAfter(szPath, 1, cut.get())) {
            found = ExternalNode(cut.get(), volume, pNode);
        }
    } else if (CutAfter(szPath, 1, cut.get())) {
        found = InternalNode(cut.get(), pNode);
    }
    if (found < 0) {
        return -1;
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        return -1;
    }
    return 0;
}
